// Fuzzes the lossy UTF-8 decoder against an independent one, which decides by arithmetic on code
// points where the decoder under test follows the table of well-formed byte sequences; and the
// decoder of bytes in pieces, cut where the input's own bytes say, against the whole.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "caserun/platform/text/text.hpp"
#include "fuzz/reference_utf8.hpp"

namespace {

std::string reference_lossy(std::string_view bytes) {
    using reference_utf8::Surrogates;
    std::string text;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (const std::size_t n = reference_utf8::sequence_at(bytes, i, Surrogates::refused)) {
            text += bytes.substr(i, n);
            i += n;
            continue;
        }
        text += "\xEF\xBF\xBD";
        i += reference_utf8::maximal_subpart(bytes, i, Surrogates::refused);
    }
    return text;
}

// The text of `bytes` fed to a LossyDecoder in three pieces, cut at `first` and `second`.
std::string in_pieces(std::string_view bytes, std::size_t first, std::size_t second) {
    if (first > second) std::swap(first, second);
    std::string text;
    const auto out = [&](std::string_view piece) { text += piece; };
    caserun::platform::LossyDecoder decoder;
    decoder.feed(bytes.substr(0, first), out);
    decoder.feed(bytes.substr(first, second - first), out);
    decoder.feed(bytes.substr(second), out);
    decoder.finish(out);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string lossy = caserun::platform::to_text_lossy(bytes);
    const std::string expected = reference_lossy(bytes);
    const std::size_t first = size == 0 ? 0 : data[0] % (size + 1);
    const std::size_t second = size == 0 ? 0 : data[size - 1] % (size + 1);
    if (lossy != expected || caserun::platform::is_valid_utf8(bytes) != (expected == bytes) ||
        caserun::platform::to_text_lossy(std::string(bytes)) != expected || !caserun::platform::is_valid_utf8(lossy) ||
        in_pieces(bytes, first, second) != expected || caserun::platform::lossy_text_size(bytes) != expected.size()) {
        std::fprintf(stderr, "the decoders disagree on %zu bytes\n", size);
        std::abort();
    }
    return 0;
}
