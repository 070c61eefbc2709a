// Fuzzes the terminfo parameter expansion: it never crashes and never takes long, no expansion
// is longer than the longest one taken, and text without "%" comes back unchanged unless it is
// longer than that.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "caserun/run/terminal/terminfo_expand.hpp"

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    std::vector<caserun::TermValue> params;
    for (int i = provider.ConsumeIntegralInRange(0, 9); i > 0; --i) {
        if (provider.ConsumeBool()) {
            params.emplace_back(provider.ConsumeIntegral<int>());
        } else {
            params.emplace_back(provider.ConsumeRandomLengthString(8));
        }
    }
    const std::string capability = provider.ConsumeRemainingBytesAsString();
    const auto expanded = caserun::expand_terminfo(capability, params);
    require(expanded.text.has_value() == (expanded.problem == caserun::ExpandProblem::None), "a text or a problem");
    if (expanded.text) {
        require(expanded.text->size() <= caserun::kMaxTerminfoExpansion, "no expansion longer than the longest");
        (void)caserun::strip_padding(*expanded.text);
    }
    if (capability.find('%') == std::string::npos) {
        if (capability.size() <= caserun::kMaxTerminfoExpansion) require(expanded.text == capability, "text without % comes back");
        else require(expanded.problem == caserun::ExpandProblem::TooLong, "long text without % is too long");
    }
    return 0;
}
