// Both outputs of a tool run as text in one buffer, and the messages made in it.
#include "suite/tool_texts.hpp"

#include <utility>

#include "caserun/platform/text/text.hpp"
#include "caserun/failure.hpp"

namespace suite {

namespace {

std::size_t text_size(const caserun::platform::ChunkedBytes& bytes) {
    std::size_t size = 0;
    const auto count = [&](std::string_view piece) { size += piece.size(); };
    caserun::platform::LossyDecoder decoder;
    bytes.each([&](std::string_view chunk) { decoder.feed(chunk, count); });
    decoder.finish(count);
    return size;
}

void append_text(std::string& texts, caserun::platform::ChunkedBytes& bytes) {
    const auto append = [&](std::string_view piece) { texts.append(piece); };
    caserun::platform::LossyDecoder decoder;
    bytes.drain([&](std::string_view chunk) { decoder.feed(chunk, append); });
    decoder.finish(append);
}

}  // namespace

ToolTexts::ToolTexts(caserun::platform::ChunkedBytes& stdout_bytes, caserun::platform::ChunkedBytes& stderr_bytes) {
    // Sized once, to the byte, so that the buffer never grows (and never holds the texts twice).
    texts_.reserve(text_size(stdout_bytes) + text_size(stderr_bytes) + caserun::kReportRoom);
    append_text(texts_, stdout_bytes);
    stdout_size_ = texts_.size();
    append_text(texts_, stderr_bytes);
}

// Each edit below moves bytes within the buffer's room: none allocates.

std::string ToolTexts::quote_stdout(std::string_view before) && {
    texts_.resize(stdout_size_);
    texts_.insert(0, before);
    return std::move(texts_);
}

std::string ToolTexts::quote_stderr(std::string_view before) && {
    texts_.replace(0, stdout_size_, before);
    return std::move(texts_);
}

std::string ToolTexts::quote_both(std::string_view before, std::string_view between) && {
    texts_.insert(stdout_size_, between);
    texts_.insert(0, before);
    return std::move(texts_);
}

}  // namespace suite
