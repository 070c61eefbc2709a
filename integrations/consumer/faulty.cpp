// One case, and a listing that hangs (CONSUMER_FAULT=hang) or fails (CONSUMER_FAULT=exit) on demand.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "caserun/case.hpp"
#include "caserun/main.hpp"

namespace {

void only_case() {}

}  // namespace

int main(int argc, char** argv) {
    // An unset variable becomes the empty string, which matches neither fault, so the table runs
    // as usual.
    const std::string fault = std::getenv("CONSUMER_FAULT") ? std::getenv("CONSUMER_FAULT") : "";
    if (fault == "hang") {
        // std::endl flushes, so the line is out before the sleep starts.
        std::cout << "faulty: stuck before listing" << std::endl;
        // After the minute the program goes on to the table.
        std::this_thread::sleep_for(std::chrono::seconds(60));
    } else if (fault == "exit") {
        std::cerr << "faulty: cannot list today" << std::endl;
        // Leaves before run_case_table, so nothing is listed.
        return 3;
    }
    static const std::vector<caserun::CaseEntry> table = {
        caserun::declare_case("only_case", caserun::CaseKind::unit, caserun::wrap_case(only_case)),
    };
    caserun::run_case_table(argc, argv, table);
    return 0;
}
