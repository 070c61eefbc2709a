// Both outputs of a tool run as text, held once, and the failure messages that quote them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "caserun/platform/process/chunked_bytes.hpp"

namespace suite {

// The tool's standard output and standard error converted to text (to_text_lossy), one after the
// other in one buffer with room to spare (caserun::kReportRoom). A message that quotes them is
// made in that buffer, in place, and fail() takes it over as it is: however much the tool printed,
// its output is held once, from the pipes to the case's captured output.
class ToolTexts {
public:
    ToolTexts() = default;
    // Converts the two outputs chunk by chunk, each chunk released once it has been converted.
    ToolTexts(caserun::platform::ChunkedBytes& stdout_bytes, caserun::platform::ChunkedBytes& stderr_bytes);

    std::string_view stdout_text() const { return std::string_view(texts_).substr(0, stdout_size_); }
    std::string_view stderr_text() const { return std::string_view(texts_).substr(stdout_size_); }

    // The messages, each using the texts up: `before` + standard output; `before` + standard
    // error; `before` + standard output + `between` + standard error.
    std::string quote_stdout(std::string_view before) &&;
    std::string quote_stderr(std::string_view before) &&;
    std::string quote_both(std::string_view before, std::string_view between) &&;

private:
    std::string texts_;
    std::size_t stdout_size_ = 0;
};

}  // namespace suite
