// The list of files a crash removes, kept so that a crash's handler may read it: fixed storage,
// atomic cells, no lock and no allocation.
#pragma once

#include <string_view>

namespace caserun::platform::native {

// Lists a path: its place on the list, or -1 when the list is full or the path too long.
int list_for_crash(std::string_view path);
void unlist_for_crash(int place);

// Calls remove for every listed path, as a nul-terminated copy. Async-signal-safe as long as
// remove is: it reads the list with atomic loads only, and skips a place being changed meanwhile.
void remove_listed(void (*remove)(const char* path));

// Installs the crash's handlers, once (per back end).
void install_crash_handlers();

}  // namespace caserun::platform::native
