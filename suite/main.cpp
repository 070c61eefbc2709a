// The hook suite's entry: hands the case table to the runner.
#include "suite/case_table.hpp"
#include "runner/entry.hpp"

int main(int argc, char** argv) {
    runner::run_case_table(argc, argv, suite::case_table());
    return 0;
}
