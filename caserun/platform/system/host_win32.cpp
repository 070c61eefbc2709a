// The host name on Windows: the computer's DNS host name.
#include "caserun/platform/system/host.hpp"

#include "caserun/platform/native/win32.hpp"

namespace caserun::platform {

Result<std::string> host_name() {
    DWORD size = 0;
    ::GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
    if (size == 0) return IoError::last_os_error();
    std::wstring name(size, L'\0');
    if (!::GetComputerNameExW(ComputerNameDnsHostname, name.data(), &size)) return IoError::last_os_error();
    name.resize(size);
    return win32::from_wide(name);
}

}  // namespace caserun::platform
