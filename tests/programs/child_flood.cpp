// Test child: writes N bytes (its argument) to standard output and to standard error before it
// reads its input, then prints how many input bytes it read.
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

#include "caserun/platform/console/console.hpp"

int main(int argc, char** argv) {
    const std::size_t size = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 0;
    const std::string chunk(64 * 1024, 'x');
    for (std::size_t left = size; left > 0;) {
        const std::size_t n = left < chunk.size() ? left : chunk.size();
        if (!caserun::platform::write_stdout(std::string_view(chunk).substr(0, n))) return 1;
        if (!caserun::platform::write_stderr(std::string_view(chunk).substr(0, n))) return 1;
        left -= n;
    }
    std::cin >> std::noskipws;
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    return caserun::platform::write_stdout("read " + std::to_string(input.size()) + "\n") ? 0 : 1;
}
