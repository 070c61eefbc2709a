// What a failing case's kept run holds besides the copy of its home: what the tool was sent and
// gave back, recorded in the home (IsolatedHome, suite/fixture.hpp) for its keeping.
#pragma once

#include <string_view>

#include "suite/isolated_home.hpp"
#include "suite/run_hook.hpp"

namespace suite {

// The files of the kept run, each recorded only when the home would be kept:
//   event.json       the standard input sent
//   stdout, stderr   the tool's output bytes
//   exit_status      the exit status's debug rendering and a line feed
// A run that never returned has only what it was sent.
void record_sent(IsolatedHome& home, std::string_view stdin_bytes);
void record_got(IsolatedHome& home, HookOutput output);

}  // namespace suite
