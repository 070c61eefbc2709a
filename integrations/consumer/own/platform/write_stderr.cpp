// The consumer's own platform::write_stderr: it links beside the package's.
#include "platform/error/result.hpp"

#include <cstdio>

namespace platform {

void write_stderr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace platform
