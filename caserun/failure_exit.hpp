// The exit status of a process that ends because something failed.
#pragma once

namespace caserun {

// A case failed, the runner met an error of its own, or the process ended abnormally: the status
// every way out of a failed run gives, whoever ends the process.
inline constexpr int kFailureExitStatus = 101;

}  // namespace caserun
