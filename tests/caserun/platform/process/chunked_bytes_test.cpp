// Chunked bytes: room that is never empty, pieces that keep their order across chunks, one take.
#include "caserun/platform/process/chunked_bytes.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Writes `text` through space/commit in pieces of at most `piece` bytes.
void append(caserun::platform::ChunkedBytes& bytes, std::string_view text, std::size_t piece) {
    while (!text.empty()) {
        auto room = bytes.space();
        ASSERT_FALSE(room.empty());
        const std::size_t n = std::min({room.size(), piece, text.size()});
        std::memcpy(room.data(), text.data(), n);
        bytes.commit(n);
        text.remove_prefix(n);
    }
}

TEST(ChunkedBytes, EmptyTakesNothing) {
    caserun::platform::ChunkedBytes bytes;
    EXPECT_EQ(bytes.take(), "");
    EXPECT_EQ(bytes.take(), "");
}

// Across the first chunk's end and into a second: every byte in order, whatever the piece size;
// the object is empty afterwards and takes new bytes again.
TEST(ChunkedBytes, PiecesAcrossChunksComeBackInOrder) {
    std::string text((64 << 10) * 3 + 17, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    for (const std::size_t piece : {std::size_t{1} << 30, std::size_t{4096}, std::size_t{65535}}) {
        caserun::platform::ChunkedBytes bytes;
        append(bytes, text, piece);
        const std::string taken = bytes.take();
        EXPECT_EQ(taken.size(), text.size()) << piece;
        EXPECT_TRUE(taken == text) << piece;
        EXPECT_EQ(bytes.take(), "") << piece;
        append(bytes, "again", piece);
        EXPECT_EQ(bytes.take(), "again") << piece;
    }
}

// The room offered is the rest of the current chunk: a full chunk is followed by a new one.
TEST(ChunkedBytes, RoomIsTheRestOfTheChunk) {
    caserun::platform::ChunkedBytes bytes;
    const std::size_t first = bytes.space().size();
    bytes.commit(first - 3);
    EXPECT_EQ(bytes.space().size(), 3u);
    bytes.commit(3);
    EXPECT_GT(bytes.space().size(), first);
}

}  // namespace
