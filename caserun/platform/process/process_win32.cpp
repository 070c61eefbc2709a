// Win32 child processes: CreateProcessW with an explicit handle list, waiting, pipe I/O.
#include "caserun/platform/process/process.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "caserun/platform/process/windows_command_line.hpp"
#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/files/files.hpp"
#include "caserun/platform/process/native/process_start.hpp"
#include "caserun/platform/native/win32.hpp"

namespace caserun::platform {

namespace {

HANDLE handle_of(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }
using win32::handle_of;

bool has_exe_suffix(std::string_view path) {
    if (path.size() < 4) return false;
    std::string suffix(path.substr(path.size() - 4));
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return suffix == ".exe";
}

bool is_file(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(win32::to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string system_folder(UINT (*query)(LPWSTR, UINT)) {
    wchar_t buffer[MAX_PATH + 1];
    const UINT length = query(buffer, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) return {};
    return win32::from_wide(std::wstring_view(buffer, length));
}

UINT windows_folder(LPWSTR buffer, UINT size) { return ::GetWindowsDirectoryW(buffer, size); }
UINT system32_folder(LPWSTR buffer, UINT size) { return ::GetSystemDirectoryW(buffer, size); }

void append_path_list(std::vector<std::string>& folders, std::string_view list) {
    while (!list.empty()) {
        const auto end = std::min(list.find(';'), list.size());
        std::string_view folder = list.substr(0, end);
        if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') folder = folder.substr(1, folder.size() - 2);
        if (!folder.empty()) folders.emplace_back(folder);
        list.remove_prefix(std::min(end + 1, list.size()));
    }
}

// A path is used as it is, with ".exe" added when only the name with it exists. A bare name is
// looked for the way Windows starts programs: the child's PATH when the command changes it, then
// the process's own folder, the system folders and the process's PATH.
}  // namespace

Result<std::string> native::resolve_program(const Command& command) {
    const std::string& program = command.program;
    if (program.find_first_of("\\/:") != std::string::npos) {
        if (!has_exe_suffix(program) && is_file(program + ".exe")) return program + ".exe";
        return program;
    }
    const std::string name = has_exe_suffix(program) ? program : program + ".exe";

    std::vector<std::string> folders;
    std::optional<std::string> child_path;
    bool path_changed = false;
    for (const auto& [variable, value] : command.env_changes) {
        if (env_name_equal(variable, "PATH")) {
            path_changed = true;
            child_path = value;
        }
    }
    if (path_changed && child_path) append_path_list(folders, *child_path);
    if (auto exe = current_exe()) folders.push_back(parent_path(exe.value()));
    folders.push_back(system_folder(system32_folder));
    folders.push_back(system_folder(windows_folder));
    if (auto own_path = get_env("PATH")) append_path_list(folders, *own_path);

    for (const auto& folder : folders) {
        if (folder.empty()) continue;
        std::string candidate = join_path(folder, name);
        if (is_file(candidate)) return candidate;
    }
    return IoError::with_message(ErrorKind::NotFound, "program not found");
}

namespace {

// The live environment with the changes applied in order, sorted by name the way Windows wants
// an environment block: ordinal, without regard to letter case.
std::wstring environment_block(const Command& command) {
    auto variables = win32::environment_variables();
    for (const auto& [name, value] : command.env_changes) {
        const std::wstring wide_name = win32::to_wide(name);
        std::erase_if(variables, [&](const auto& variable) { return win32::compare_env_names(variable.first, wide_name) == 0; });
        if (value) variables.emplace_back(wide_name, win32::to_wide(*value));
    }
    std::stable_sort(variables.begin(), variables.end(),
                     [](const auto& a, const auto& b) { return win32::compare_env_names(a.first, b.first) < 0; });

    std::wstring block;
    for (const auto& [name, value] : variables) {
        block += name;
        block += L'=';
        block += value;
        block += L'\0';
    }
    // An empty block still needs its two terminating NULs.
    if (block.empty()) block += L'\0';
    block += L'\0';
    return block;
}

struct Pipe {
    win32::Handle read;
    win32::Handle write;
};

// Pipes are made non-inheritable; only the child's ends become inheritable, and only for as
// long as the start takes.
Result<Pipe> make_pipe() {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, nullptr, 0)) return IoError::last_os_error();
    return Pipe{win32::Handle(read), win32::Handle(write)};
}

// The attribute list that names the only handles the child may inherit.
class HandleList {
public:
    HandleList() = default;
    HandleList(const HandleList&) = delete;
    HandleList& operator=(const HandleList&) = delete;
    ~HandleList() {
        if (initialized_) ::DeleteProcThreadAttributeList(list());
    }

    Result<void> init(std::array<HANDLE, 3>& handles) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_ = std::make_unique<char[]>(size);
        if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) return IoError::last_os_error();
        initialized_ = true;
        if (!::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                         sizeof(HANDLE) * handles.size(), nullptr, nullptr)) {
            return IoError::last_os_error();
        }
        return {};
    }

    LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get()); }

private:
    std::unique_ptr<char[]> storage_;
    bool initialized_ = false;
};

}  // namespace

Result<std::size_t> PipeEnd::read(std::span<char> buffer) {
    DWORD count = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (!::ReadFile(handle_of(end_), buffer.data(), wanted, &count, nullptr)) {
        // The writing ends are all closed: that is the end of the data, not an error.
        if (::GetLastError() == ERROR_BROKEN_PIPE) return std::size_t{0};
        return IoError::last_os_error();
    }
    return static_cast<std::size_t>(count);
}

Result<void> PipeEnd::write_all(std::string_view bytes) { return win32::write_all(handle_of(end_), bytes); }

Result<ExitStatus> Child::wait() {
    // Never a wait on the none value: -1 is also the pseudo-handle of this very process, which a
    // wait would never see end.
    if (!process_.is_open()) return IoError::with_message(ErrorKind::InvalidInput, "child was already waited for");
    if (::WaitForSingleObject(handle_of(process_), INFINITE) == WAIT_FAILED) return IoError::last_os_error();
    auto status = try_wait();
    if (!status) return status.error();
    return *status.value();
}

Result<std::optional<ExitStatus>> Child::try_wait() {
    if (!process_.is_open()) return IoError::with_message(ErrorKind::InvalidInput, "child was already waited for");
    const HANDLE process = handle_of(process_);
    const DWORD waited = ::WaitForSingleObject(process, 0);
    if (waited == WAIT_FAILED) return IoError::last_os_error();
    if (waited == WAIT_TIMEOUT) return std::optional<ExitStatus>();
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code)) return IoError::last_os_error();
    process_.reset();
    pid_ = -1;
    return std::optional<ExitStatus>(ExitStatus{static_cast<std::uint32_t>(code), std::nullopt});
}

namespace {

// How long the processes of an ended job are waited for before they are let go.
constexpr DWORD kEndBudgetMs = 2000;

DWORD active_processes(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, nullptr)) {
        return 0;
    }
    return accounting.ActiveProcesses;
}

// The ids of the processes still running in the job.
std::vector<std::uint64_t> process_ids(HANDLE job) {
    std::vector<std::uint64_t> ids;
    if (active_processes(job) == 0) return ids;
    struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST list;
        ULONG_PTR more[63];
    } listed{};
    listed.list.NumberOfAssignedProcesses = 64;
    if (!::QueryInformationJobObject(job, JobObjectBasicProcessIdList, &listed, sizeof listed, nullptr)) return ids;
    for (DWORD i = 0; i < listed.list.NumberOfProcessIdsInList; ++i) ids.push_back(listed.list.ProcessIdList[i]);
    return ids;
}

}  // namespace

// Ending the job ends every process in it; a process in the job that starts another puts that
// one in the job too, and none may leave it. The exit code is the one a console's Ctrl-C gives.
TreeEnd native::end_tree(std::intptr_t tree) {
    const HANDLE job = handle_of(tree);
    const DWORD running = active_processes(job);
    if (running == 0) return {};
    ::TerminateJobObject(job, STATUS_CONTROL_C_EXIT);
    const ULONGLONG give_up = ::GetTickCount64() + kEndBudgetMs;
    while (active_processes(job) != 0 && ::GetTickCount64() < give_up) ::Sleep(1);
    TreeEnd result;
    result.still_running = process_ids(job);
    result.ended = running - std::min<std::size_t>(running, result.still_running.size());
    return result;
}

void native::release_tree(std::intptr_t tree) { ::CloseHandle(handle_of(tree)); }

Result<native::StartedProcess> native::start_process(const Command& command, const std::string& program) {
    // Refused before anything is made: the system would start the child with the line cut.
    auto line = windows_command_line(command.program, command.args);
    if (!line) return line.error();
    auto in = make_pipe();
    if (!in) return in.error();
    auto out = make_pipe();
    if (!out) return out.error();
    auto err = make_pipe();
    if (!err) return err.error();

    std::array<HANDLE, 3> child_ends{in.value().read.get(), out.value().write.get(), err.value().write.get()};
    for (HANDLE end : child_ends) {
        if (!::SetHandleInformation(end, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return IoError::last_os_error();
    }
    // Inheriting handles at all would hand the child every inheritable handle of the process,
    // including pipe ends another thread is passing to its own child right now. The handle list
    // narrows inheritance to exactly these three.
    HandleList handle_list;
    if (auto made = handle_list.init(child_ends); !made) return made.error();

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = child_ends[0];
    startup.StartupInfo.hStdOutput = child_ends[1];
    startup.StartupInfo.hStdError = child_ends[2];
    startup.lpAttributeList = handle_list.list();

    const std::wstring application = win32::to_wide(program);
    std::wstring command_line = win32::to_wide(line.value());
    std::wstring environment = environment_block(command);
    const std::wstring working_dir = win32::to_wide(command.working_dir);

    // The child starts suspended and runs only once it is in its job, so nothing it starts can
    // escape the job by starting first.
    win32::Handle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job.valid()) return IoError::last_os_error();
    // No process may leave the job (no breakaway is allowed), and closing its last handle ends
    // every process in it: a process that dies, however, takes its trees along.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        return IoError::last_os_error();
    }

    PROCESS_INFORMATION info{};
    const BOOL started = ::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                          EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED,
                                          environment.data(), working_dir.empty() ? nullptr : working_dir.c_str(),
                                          &startup.StartupInfo, &info);
    if (!started) return IoError::last_os_error();
    win32::Handle process(info.hProcess);
    win32::Handle thread(info.hThread);
    if (!::AssignProcessToJobObject(job.get(), process.get())) {
        const IoError error = IoError::last_os_error();
        ::TerminateProcess(process.get(), 1);
        ::WaitForSingleObject(process.get(), INFINITE);
        return error;
    }
    if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        const IoError error = IoError::last_os_error();
        ::TerminateJobObject(job.get(), 1);
        ::WaitForSingleObject(process.get(), INFINITE);
        return error;
    }

    // The child's ends close here, with the Pipe holders: the child has its own copies.
    return StartedProcess{static_cast<std::intptr_t>(info.dwProcessId), process.take(),
                          reinterpret_cast<std::intptr_t>(job.release()), PipeEnd(in.value().write.take()),
                          PipeEnd(out.value().read.take()), PipeEnd(err.value().read.take())};
}

}  // namespace caserun::platform
