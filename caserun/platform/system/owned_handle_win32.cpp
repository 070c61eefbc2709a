// Closing a HANDLE.
#include "caserun/platform/system/owned_handle.hpp"

#include "caserun/platform/native/win32.hpp"

namespace caserun::platform {

// Turns the stored number back into a HANDLE; reset() has already set the owner to none.
void OwnedHandle::close_native(std::intptr_t native) { ::CloseHandle(reinterpret_cast<HANDLE>(native)); }

}  // namespace caserun::platform
