// Fuzzes the terminfo parameter expansion: it never crashes, and text without "%" comes back
// unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "caserun/run/terminal/terminfo_expand.hpp"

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
    if (expanded) (void)caserun::strip_padding(*expanded);
    if (capability.find('%') == std::string::npos && expanded != capability) {
        std::fprintf(stderr, "text without %% did not come back unchanged\n");
        std::abort();
    }
    return 0;
}
