// The command-line kit: running a program in a case (caserun/cli/program_run.hpp) and the case's own
// folder, kept when the case fails (caserun/cli/case_folder.hpp, caserun/cli/kept_folder.hpp).
#pragma once

#include "caserun/cli/case_folder.hpp"
#include "caserun/cli/kept_folder.hpp"
#include "caserun/cli/program_run.hpp"
