// The default entry (caserun::main): runs the cases declared with CASERUN_CASE.
#include "runner/entry.hpp"
#include "runner/register.hpp"

int main(int argc, char** argv) {
    runner::run_case_table(argc, argv, runner::registered_cases());
    return 0;
}
