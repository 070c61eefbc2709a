// Test child: copies its standard input to standard output, then exits 0.
#include <iostream>
#include <iterator>
#include <string>

#include "caserun/platform/console/console.hpp"

int main() {
    std::cin >> std::noskipws;
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    return caserun::platform::write_stdout(input) ? 0 : 1;
}
