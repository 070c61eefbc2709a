// The options the command line gives: its flags and values judged in the runner's order.
#pragma once

#include <optional>

#include "caserun/run/command_line.hpp"
#include "caserun/run/test_options.hpp"

namespace caserun {

// Fills the fields of `options` that come from the command line, over what the settings gave
// (a flag or value given wins; the settings were read only where it was not). Judges, in this
// order: the preview-only flags (force-run-in-process, exclude-should-panic, fail-fast,
// report-time, ensure-time, then shuffle and shuffle-seed) without `unstable`, the shuffle
// seed's value, --include-ignored with --ignored, the worker count's value, the colour and the
// format (json and junit need `unstable`). Fails with the first error's message.
std::optional<ParseError> apply_flags(const CommandLine& line, bool unstable, TestOptions& options);

}  // namespace caserun
