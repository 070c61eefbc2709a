// Bytes read in pieces into chunks that never move, assembled once at their exact size.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace caserun::platform {

// A string grown by doubling copies everything read so far at each step and holds both copies
// for a moment; with two large streams that peaked at half as much again as the bytes. Here the
// first chunk is small, for the usual reply of a few lines. Later ones are at least as large as
// the biggest block glibc's allocator ever serves from its heaps, so each is a mapping of its
// own that goes back to the system the moment it has been copied out; untouched pages of a chunk
// take no memory.
class ChunkedBytes {
public:
    // The first chunk is allocated by whoever makes the object: a reader thread whose output fits
    // in it never allocates, and so never makes the allocator set up an arena of its own for it.
    ChunkedBytes() { (void)space(); }

    // Room for the next read, at the end of the last chunk; never empty.
    std::span<char> space();
    // Counts `count` bytes of that room as written.
    void commit(std::size_t count) { chunks_.back().used += count; }
    // Every byte in order, releasing each chunk as soon as it has been copied; empties the object.
    std::string take();

    std::size_t size() const;
    // Hands `use` the bytes chunk by chunk, in order (std::string_view pieces), without taking them.
    template <class Use>
    void each(Use&& use) const {
        for (const Chunk& chunk : chunks_) use(std::string_view(chunk.data.get(), chunk.used));
    }
    // The same, releasing each chunk once `use` has had it; empties the object.
    template <class Use>
    void drain(Use&& use) {
        for (Chunk& chunk : chunks_) {
            use(std::string_view(chunk.data.get(), chunk.used));
            chunk.data.reset();
        }
        chunks_.clear();
    }

private:
    static constexpr std::size_t kFirstChunk = 64 * 1024;
    static constexpr std::size_t kLaterChunk = 32 * 1024 * 1024;

    struct Chunk {
        std::unique_ptr<char[]> data;
        std::size_t size;
        std::size_t used;
    };
    std::vector<Chunk> chunks_;
};

}  // namespace caserun::platform
