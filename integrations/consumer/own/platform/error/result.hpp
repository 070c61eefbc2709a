// The consumer's own platform layer: a header at the same place as one of the package's, which
// must not be the one the package's headers reach.
#pragma once

#include <string_view>

namespace platform {

struct Result {
    bool ok = true;
};

// Defined in write_stderr.cpp; the package has a function of this name too, in its own namespace.
void write_stderr(std::string_view text);

}  // namespace platform
