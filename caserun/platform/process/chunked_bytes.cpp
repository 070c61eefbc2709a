// Chunks that never move, and their one assembly.
#include "caserun/platform/process/chunked_bytes.hpp"

namespace caserun::platform {

// Reads land in the free tail of the last chunk and commit moves its used mark; a new chunk is
// added only once that one is full, which keeps the bytes in order.
std::span<char> ChunkedBytes::space() {
    if (chunks_.empty() || chunks_.back().used == chunks_.back().size) {
        const std::size_t size = chunks_.empty() ? kFirstChunk : kLaterChunk;
        // Left uninitialized, since zeroing would touch every page of a 32 MiB chunk.
        chunks_.push_back(Chunk{std::make_unique_for_overwrite<char[]>(size), size, 0});
    }
    Chunk& last = chunks_.back();
    return {last.data.get() + last.used, last.size - last.used};
}

std::size_t ChunkedBytes::size() const {
    std::size_t total = 0;
    for (const Chunk& chunk : chunks_) total += chunk.used;
    return total;
}

std::string ChunkedBytes::take() {
    std::string bytes;
    // Sized before drain empties the chunks, so the appends never reallocate.
    bytes.reserve(size());
    drain([&](std::string_view piece) { bytes.append(piece); });
    return bytes;
}

}  // namespace caserun::platform
