// UTF-8 validity and lossy conversion, checked on fixed cases and against a reference decoder.
#include "caserun/platform/text/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using caserun::platform::is_valid_utf8;
using caserun::platform::to_text_lossy;

namespace {

// U+FFFD, the replacement character, in UTF-8.
const std::string fffd = "\xEF\xBF\xBD";

struct LossyCase {
    std::string input;
    std::string expected;
};

TEST(ToTextLossy, ReplacesMaximalSubparts) {
    // One replacement stands for the longest start of a character that is cut off, not for each
    // byte. F0 9F 98 before "A" could still have become a character, so it gives one. F0 80 80
    // gives three: after F0 the second byte must be at least 90, so F0 is bad alone, and so is
    // each 80 after it.
    const std::vector<LossyCase> cases = {
        {"", ""},
        {"plain ascii\r\n", "plain ascii\r\n"},
        {"\xEF\xBB\xBFwith bom  \n", "\xEF\xBB\xBFwith bom  \n"},
        {"ab\xFF" "cd", "ab" + fffd + "cd"},
        {"\xF0\x80\x80", fffd + fffd + fffd},
        {"\xED\xA0\x80", fffd + fffd + fffd},
        {"\xC0\xAF", fffd + fffd},
        {"x\xE2\x82", "x" + fffd},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"\xF0\x9F\x98" "A", fffd + "A"},
        {"\xF1\x80\x80\xE1\x80\xC2", fffd + fffd + fffd},
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d"},
        {std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_text_lossy(std::string_view(c.input)), c.expected) << c.input;
        // A temporary string selects the overload that may reuse its argument's storage; it must
        // give the same text as the view.
        EXPECT_EQ(to_text_lossy(std::string(c.input)), c.expected) << c.input;
        // Conversion changes an input exactly when something in it is ill-formed, so an unchanged
        // text means valid UTF-8.
        EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.input;
    }
}

// Bytes that come in pieces give the text of the pieces joined, wherever they are cut (a
// character split between pieces is whole again), in pieces of whole characters.
TEST(LossyDecoder, GivesTheTextOfThePiecesJoinedWhereverTheyAreCut) {
    const std::string inputs[] = {
        "ab\xE2\x82\xAC" "cd",
        "\xF0\x9F\x98\x80\xF0\x9F\x98" "A",
        "x\xE2\x82",
        "\xED\xA0\x80\xC0\xAF\xFF\xC3",
        "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
    };
    for (const std::string& input : inputs) {
        const std::string whole = to_text_lossy(std::string_view(input));
        EXPECT_EQ(caserun::platform::lossy_text_size(input), whole.size());
        // Every pair of cuts i <= j, ends included, so empty pieces are fed too: an input of 3
        // bytes is cut in 10 ways.
        for (std::size_t i = 0; i <= input.size(); ++i) {
            for (std::size_t j = i; j <= input.size(); ++j) {
                std::string text;
                bool whole_characters = true;
                const auto out = [&](std::string_view piece) {
                    whole_characters = whole_characters && is_valid_utf8(piece);
                    text += piece;
                };
                caserun::platform::LossyDecoder decoder;
                decoder.feed(std::string_view(input).substr(0, i), out);
                decoder.feed(std::string_view(input).substr(i, j - i), out);
                decoder.feed(std::string_view(input).substr(j), out);
                // Only here does the decoder learn that no more bytes come. Until then the E2 82
                // that ends "x\xE2\x82" might be a split character; now it has to give its one
                // replacement.
                decoder.finish(out);
                EXPECT_EQ(text, whole) << input << " cut at " << i << " and " << j;
                EXPECT_TRUE(whole_characters) << input << " cut at " << i << " and " << j;
            }
        }
    }
}

TEST(ToTextLossy, MovesValidInputWithoutCopy) {
    // Long enough to live on the heap. A short string is kept inside the object itself, and moving
    // it would change the address even without a needless copy.
    std::string valid(200, 'a');
    valid += "\xE2\x82\xAC";
    // Taken after the append, which may have moved the buffer.
    const char* before = valid.data();
    const std::string text = to_text_lossy(std::move(valid));
    EXPECT_EQ(text.data(), before);
}

// The reference knows UTF-8 only through an encoder of scalar values: a complete character is
// the encoding of one, and an ill-formed subsequence is the longest prefix of some encoding.
class ReferenceDecoder {
public:
    // Encodes every scalar value once and notes its bytes. The tables for one, two and three bytes
    // have one bit for each possible sequence: 256, 65536 and 16777216.
    ReferenceDecoder() : prefix_(3), complete_(3) {
        for (int k = 0; k < 3; ++k) {
            prefix_[k].assign(std::size_t{1} << (8 * (k + 1)), false);
            complete_[k].assign(std::size_t{1} << (8 * (k + 1)), false);
        }
        for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
            // Surrogates are no scalar values. Leaving them out means ED A0 is the start of
            // nothing, so decode() gives three replacements for ED A0 80.
            if (cp >= 0xD800 && cp <= 0xDFFF) continue;
            const std::string enc = encode(cp);
            for (std::size_t k = 1; k <= enc.size() && k <= 3; ++k) prefix_[k - 1][key(enc.substr(0, k))] = true;
            if (enc.size() <= 3) complete_[enc.size() - 1][key(enc)] = true;
            else four_.push_back(key(enc));
        }
        std::sort(four_.begin(), four_.end());
    }

    // At each position a complete character is copied; failing that, the longest known prefix
    // becomes one replacement. Each round takes at least one byte, so the loop ends.
    std::string decode(const std::string& in) const {
        std::string out;
        std::size_t i = 0;
        while (i < in.size()) {
            std::size_t taken = 0;
            // k is unsigned, so the loop must stop at 1: index k - 1 and the key need at least one
            // byte. The order of lengths does not matter here, as no UTF-8 character is the start
            // of another.
            for (std::size_t k = std::min<std::size_t>(4, in.size() - i); k >= 1 && taken == 0; --k)
                if (is_complete(in.substr(i, k))) taken = k;
            if (taken) {
                out += in.substr(i, taken);
                i += taken;
                continue;
            }
            // Stays 1 when the byte begins no character, such as a stray 80 or FF, which is then
            // replaced alone.
            std::size_t bad = 1;
            // Longest first, and three is enough, since a prefix of four bytes would be a complete
            // character. For F1 80 80 E1 80 C2 this takes F1 80 80, then E1 80, as E1 80 C2 starts
            // nothing, then C2: three replacements.
            for (std::size_t k = std::min<std::size_t>(3, in.size() - i); k >= 1; --k) {
                if (prefix_[k - 1][key(in.substr(i, k))]) {
                    bad = k;
                    break;
                }
            }
            out += fffd;
            i += bad;
        }
        return out;
    }

private:
    // Packs up to four bytes, first byte highest: E2 82 AC gives 0xE282AC. The length is not part
    // of the key (00 and 00 00 both give 0), which is why each length has its own table.
    static std::uint32_t key(const std::string& bytes) {
        std::uint32_t v = 0;
        for (unsigned char b : bytes) v = (v << 8) | b;
        return v;
    }
    // Callers pass scalar values only; nothing here checks for surrogates or values above
    // 0x10FFFF. For example 0x20AC takes three bytes: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, that is
    // E2 82 AC.
    static std::string encode(std::uint32_t cp) {
        std::string s;
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18));
            s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
        return s;
    }
    // Takes one to four bytes; with none, size() - 1 would wrap round to a huge index.
    bool is_complete(const std::string& bytes) const {
        if (bytes.size() == 4) return std::binary_search(four_.begin(), four_.end(), key(bytes));
        return complete_[bytes.size() - 1][key(bytes)];
    }

    std::vector<std::vector<bool>> prefix_;
    std::vector<std::vector<bool>> complete_;
    // Sorted keys of the 1048576 four-byte characters. A table with a bit for each four-byte
    // sequence would need 512 MiB.
    std::vector<std::uint32_t> four_;
};

TEST(ToTextLossy, AgreesWithReferenceOnRandomBytes) {
    const ReferenceDecoder reference;
    // Bytes near the boundaries of the lead and continuation ranges make most inputs tricky.
    const std::vector<unsigned char> pool = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                             0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3,
                                             0xF4, 0xF5, 0xFF};
    // A fixed seed makes each run test the same inputs, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (int n = 0; n < 20000; ++n) {
        std::string input(rng() % 12, '\0');
        // About one byte in four is drawn from all 256 values, the rest from the pool, so values
        // missing from the pool turn up as well.
        for (auto& b : input) b = static_cast<char>(rng() % 4 == 0 ? rng() % 256 : pool[rng() % pool.size()]);
        const std::string expected = reference.decode(input);
        // ASSERT ends the test at the first mismatch instead of reporting thousands; PrintToString
        // makes unprintable bytes readable.
        ASSERT_EQ(to_text_lossy(std::string_view(input)), expected) << testing::PrintToString(input);
        ASSERT_EQ(is_valid_utf8(input), expected == input) << testing::PrintToString(input);
    }
}

TEST(ToTextLossy, AgreesWithReferenceWhenLongAsciiRunsSurroundTheBytes) {
    // ASCII runs of every length around a block's size, then bytes from anywhere, then more ASCII.
    const ReferenceDecoder reference;
    std::mt19937 rng(678);
    for (int n = 0; n < 4000; ++n) {
        // Runs of 0 to 79 letters put the up to five random bytes at many offsets, so a converter
        // that skips ASCII in blocks meets them at differing places within a block.
        std::string input(rng() % 80, 'a');
        for (int i = rng() % 6; i > 0; --i) input += static_cast<char>(rng() % 256);
        input += std::string(rng() % 80, 'z');
        // In half of the inputs the last byte is not ASCII. After at least one 'z' it can neither
        // finish a character nor be one, so a check that passes over the tail of a long ASCII run
        // would be caught.
        if (rng() % 2) input += static_cast<char>(0x80 + rng() % 128);
        const std::string expected = reference.decode(input);
        ASSERT_EQ(to_text_lossy(std::string_view(input)), expected) << testing::PrintToString(input);
        ASSERT_EQ(to_text_lossy(std::string(input)), expected) << testing::PrintToString(input);
        ASSERT_EQ(is_valid_utf8(input), expected == input) << testing::PrintToString(input);
    }
}

}  // namespace
