// Laying out a captured backtrace, the same on every platform.
#include "caserun/platform/diagnostics/backtrace.hpp"

#include <cstdio>

namespace caserun::platform {

namespace {

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

std::string format_backtrace(const std::vector<std::string>& names, bool full) {
    std::size_t first = 0;
    std::size_t last = names.size();
    if (!full) {
        // A short trace keeps the frames between the markers the runner places around a case:
        // below the innermost end marker (the failure machinery) and above the begin marker.
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (contains(names[i], "caserun_short_backtrace_end")) first = i + 1;
        }
        for (std::size_t i = first; i < names.size(); ++i) {
            if (contains(names[i], "caserun_short_backtrace_begin")) {
                last = i;
                break;
            }
        }
    }

    std::string text = "stack backtrace:\n";
    for (std::size_t i = first; i < last; ++i) {
        char index[32];
        std::snprintf(index, sizeof index, "%4zu: ", i - first);
        text += index;
        text += names[i];
        text += '\n';
    }
    return text;
}

}  // namespace caserun::platform
