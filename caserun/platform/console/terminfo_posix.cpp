// Terminal descriptions from the system's terminfo database, read through ncurses.
#include "caserun/platform/console/terminfo.hpp"

#include <mutex>

#include <curses.h>
#include <term.h>

namespace caserun::platform {

std::optional<TermDescription> load_term_description(std::string_view term_name) {
    if (term_name.empty() || term_name.find('\0') != std::string_view::npos) return std::nullopt;
    // The library keeps its current terminal in a global; one reader at a time.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);

    const std::string name(term_name);
    TERMINAL* const previous = cur_term;
    int error = 0;
    // With an error out-parameter setupterm prints nothing and does not exit on failure.
    if (::setupterm(name.c_str(), -1, &error) != OK) {
        // A failed setup may still have replaced the current terminal.
        if (cur_term != previous) ::del_curterm(::set_curterm(previous));
        return std::nullopt;
    }

    TermDescription description;
    for (const char* cap : {"setaf", "setab", "sgr0", "sgr", "op"}) {
        const char* value = ::tigetstr(const_cast<char*>(cap));
        // Absent gives a null pointer, a name that is no string capability gives (char*)-1.
        if (value && value != reinterpret_cast<const char*>(-1)) description.strings.emplace(cap, value);
    }
    const int colors = ::tigetnum(const_cast<char*>("colors"));
    if (colors >= 0) description.numbers.emplace("colors", colors);

    ::del_curterm(::set_curterm(previous));
    return description;
}

}  // namespace caserun::platform
