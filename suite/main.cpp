// The hook suite's entry: checks the suite's own settings, then hands the case table to the runner.
#include "suite/case_table.hpp"
#include "suite/tool_timeout.hpp"
#include "caserun/platform/cleanup/interrupt.hpp"
#include "caserun/platform/console/console.hpp"
#include "caserun/cli.hpp"
#include "caserun/main.hpp"

int main(int argc, char** argv) {
    // Before the settings are tried: the artifacts folder's trial makes folders an interrupt must
    // take away again.
    caserun::platform::install_interrupt_handling();
    // A setting that cannot be used must stop the run before any case has made anything.
    for (const auto& problem : {suite::tool_timeout().problem, caserun::artifact_dir_problem()}) {
        if (problem) {
            caserun::platform::wait_if_interrupted();
            (void)caserun::platform::write_stderr("error: " + *problem + "\n");
            return caserun::kFailureExitStatus;
        }
    }
    // An interrupt that came meanwhile ends the process once its clean-up is done: no run starts.
    caserun::platform::wait_if_interrupted();
    caserun::run_case_table(argc, argv, suite::case_table());
    return 0;
}
