// The consumer's own runner: a folder name the package used to take on the include path.
#pragma once

namespace runner {

inline int run() { return 7; }

}  // namespace runner
