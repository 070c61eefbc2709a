// The options the environment gives: each setting read only when the command line asks for it.
#pragma once

#include <optional>

#include "caserun/run/command_line.hpp"
#include "caserun/run/setting_reader.hpp"
#include "caserun/run/test_options.hpp"

namespace caserun {

// Fills the fields of `options` that come from settings, reading each one only in its situation:
// the time thresholds when --report-time or --ensure-time is given, the shuffle and shuffle-seed
// settings when their options are absent (all three only when `unstable`, since the command line
// is refused otherwise), the test-environment protocol's filter when there are no free
// arguments, the no-capture setting without --no-capture and --nocapture, NO_COLOR when the
// colour is auto, and the protocol's shard and result-file settings on every parse. The
// preview marker and the worker count are not read here.
// Fails with the first setting that cannot be used, and says how it is reported.
std::optional<SettingError> apply_settings(const CommandLine& line, bool unstable, const SettingReader& settings,
                                           TestOptions& options);

// Fills the settings of how a run runs its cases (CASERUN_RETRIES, CASERUN_CASE_TIMEOUT,
// CASERUN_ISOLATION), read when the run starts, as the worker count is, and never for a listing.
// Fails with the first that cannot be used ("CASERUN_RETRIES is `abc`, should be a non-negative
// integer."), a setting whose rule is to end the runner.
std::optional<SettingError> apply_case_settings(const SettingReader& settings, TestOptions& options);

}  // namespace caserun
