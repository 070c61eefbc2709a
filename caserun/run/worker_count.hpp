// How many cases a run keeps going at once.
#pragma once

#include <cstddef>

#include "caserun/platform/system/thread.hpp"
#include "caserun/run/setting_reader.hpp"
#include "caserun/run/test_options.hpp"
#include "caserun/run/setting_value.hpp"

namespace caserun {

// The worker-count setting's value: a decimal integer of at least 1 (an optional leading "+").
SettingValue<std::size_t> parse_worker_count_setting(std::string_view text);

// --test-threads when given; else the CASERUN_TEST_THREADS setting, which must be a decimal
// integer of at least 1 (an optional leading "+"), and ends the caller through fail() when it
// is not; else `processors`, the number of logical processors, or 1 when the system reports none.
std::size_t worker_count(const TestOptions& options, const SettingReader& settings,
                         std::size_t processors = platform::available_parallelism());

}  // namespace caserun
