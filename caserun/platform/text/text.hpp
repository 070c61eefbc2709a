// UTF-8 helpers shared by every layer: validity and lossy conversion of captured bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace caserun::platform {

// Platform strings (paths, environment names and values, program arguments) are std::string
// everywhere: raw bytes on POSIX, and on Windows WTF-8, the UTF-8 form that can also carry the
// unpaired surrogates a UTF-16 value may hold. So a value is valid Unicode text exactly when it
// is valid UTF-8, on both platforms.

bool is_valid_utf8(std::string_view bytes);
// The length of the longest well-formed prefix: where the first ill-formed subsequence begins, or
// the size when there is none.
std::size_t valid_utf8_prefix(std::string_view bytes);

// Appends the UTF-8 encoding of a code point up to U+10FFFF. A surrogate is encoded as it is (the
// WTF-8 form); callers that want text replace it first.
void append_code_point(std::string& out, char32_t c);

// The first step of a UTF-8 scan of bytes (which must not be empty): the length of the
// well-formed character it starts with, or, when valid is false, the length of the maximal
// ill-formed subsequence there (at least 1). With surrogates (WTF-8), an encoded surrogate
// (ED A0..BF ..) is a well-formed character too. cut: the bytes ended inside a sequence whose
// every byte so far fitted (then length is the size), so that more bytes could still make it
// well-formed.
struct Utf8Step {
    std::size_t length = 0;
    bool valid = false;
    bool cut = false;
};
Utf8Step utf8_step(std::string_view bytes, bool surrogates = false);

// Replaces each maximal ill-formed UTF-8 subsequence with U+FFFD (EF BF BD), the Unicode
// Standard's substitution of maximal subparts. Valid input is returned as it is: the rvalue
// overload then moves it, so no copy is made.
std::string to_text_lossy(std::string&& bytes);
std::string to_text_lossy(std::string_view bytes);

// The same conversion for bytes that come in pieces: the text to_text_lossy gives for the pieces
// joined, handed out in pieces of whole characters, without joining anything. A sequence that one
// piece cuts off waits for the next; finish() ends the input.
class LossyDecoder {
public:
    // Hands the text of `bytes` to `out` (called with std::string_view pieces), but for a sequence
    // cut off at its end, which the next call completes.
    template <class Out>
    void feed(std::string_view bytes, Out&& out);
    // The end of the input: a sequence still waiting is one ill-formed subsequence.
    template <class Out>
    void finish(Out&& out) {
        if (pending_size_ > 0) out(kReplacement);
        pending_size_ = 0;
    }

    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

private:
    char pending_[4] = {};
    std::size_t pending_size_ = 0;
};

// The size of the text to_text_lossy gives for `bytes`.
std::size_t lossy_text_size(std::string_view bytes);

template <class Out>
void LossyDecoder::feed(std::string_view bytes, Out&& out) {
    if (pending_size_ > 0) {
        // The sequence the last piece cut off, with as many bytes of this one as a character can
        // still take: at most four in all, so it is cut again only when this piece is shorter.
        char joined[4];
        const std::size_t more = std::min(bytes.size(), sizeof joined - pending_size_);
        std::memcpy(joined, pending_, pending_size_);
        std::memcpy(joined + pending_size_, bytes.data(), more);
        const std::string_view head(joined, pending_size_ + more);
        const Utf8Step step = utf8_step(head);
        if (step.cut) {
            std::memcpy(pending_, joined, head.size());
            pending_size_ = head.size();
            return;
        }
        out(step.valid ? head.substr(0, step.length) : kReplacement);
        bytes.remove_prefix(step.length - pending_size_);
        pending_size_ = 0;
    }
    while (!bytes.empty()) {
        const std::size_t valid = valid_utf8_prefix(bytes);
        if (valid > 0) out(bytes.substr(0, valid));
        bytes.remove_prefix(valid);
        if (bytes.empty()) return;
        const Utf8Step step = utf8_step(bytes);
        if (step.cut) {
            std::memcpy(pending_, bytes.data(), bytes.size());
            pending_size_ = bytes.size();
            return;
        }
        out(kReplacement);
        bytes.remove_prefix(step.length);
    }
}

}  // namespace caserun::platform
