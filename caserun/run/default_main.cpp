// The default entry (caserun::main): runs the cases declared with CASERUN_CASE.
#include "caserun/main.hpp"
#include "caserun/register.hpp"

int main(int argc, char** argv) {
    caserun::run_case_table(argc, argv, caserun::registered_cases());
    return 0;
}
