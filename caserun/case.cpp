// Case declarations and the benchmark timing object.
#include "caserun/case.hpp"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "caserun/platform/files/files.hpp"

namespace caserun {

CaseEntry declare_case(std::string name, CaseKind kind, CaseFunction function, std::source_location where) {
    CaseEntry entry;
    entry.desc.source_path = where.file_name();
    std::replace(entry.desc.source_path.begin(), entry.desc.source_path.end(), '/', platform::path_separator());
    // The compiler records the column of the call's opening parenthesis; the declaration's place
    // is the name itself, written as a string literal right after it.
    const std::uint64_t name_col = where.column() + 2;
    entry.desc.start_line = where.line();
    entry.desc.start_col = name_col;
    entry.desc.end_line = where.line();
    entry.desc.end_col = name_col + name.size();
    entry.desc.kind = kind;
    entry.desc.name = std::move(name);
    entry.function = std::move(function);
    return entry;
}

void Bencher::iter(const std::function<void()>& body) {
    if (!measure) {
        body();
        return;
    }
    using Clock = std::chrono::steady_clock;
    // Grow the batch until one batch takes long enough to time reliably.
    std::uint64_t batch = 1;
    for (;;) {
        const auto start = Clock::now();
        for (std::uint64_t i = 0; i < batch; ++i) body();
        const auto took = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        if (took >= 1e8 || batch >= (std::uint64_t{1} << 30)) {
            ns_per_iter_ = took / static_cast<double>(batch);
            return;
        }
        batch *= 2;
    }
}

}  // namespace caserun
