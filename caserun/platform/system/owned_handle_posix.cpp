// Closing a descriptor.
#include "caserun/platform/system/owned_handle.hpp"

#include "caserun/platform/native/fd_posix.hpp"

namespace caserun::platform {

// Turns the stored number back into a descriptor; reset() comes here only when one is held.
void OwnedHandle::close_native(std::intptr_t native) { posix::close_fd(static_cast<int>(native)); }

}  // namespace caserun::platform
