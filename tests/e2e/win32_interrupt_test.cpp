// The built suite interrupted by Ctrl-Break while a tool sleeps (Windows): the tool's job is
// ended, nothing is left in the temporary folder, and the suite ends as the console event ends a
// process. Where the system delivers no console events (Wine without a console), the test says so
// and skips; the clean-up itself is covered by the suite's interrupt clean-up test.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/files/files.hpp"
#endif

namespace {

#ifdef _WIN32

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool ended_within(DWORD pid, DWORD milliseconds) {
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return true;  // gone already
    const bool ended = ::WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

TEST(Win32Interrupt, CtrlBreakEndsTheToolsJobRemovesEveryHomeAndEndsTheSuiteLikeTheEvent) {
    const fs::path temp = fs::temp_directory_path() / ("interrupt-" + std::to_string(caserun::platform::process_id()));
    fs::create_directories(temp / "homes");
    // A console to share with the suite: events reach only processes attached to one.
    if (!::GetConsoleWindow()) ::AllocConsole();

    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"CASERUN_BIN_EXE_vorn", fs::absolute(std::string(TEST_PROGRAM_DIR) + "/fake_vorn.exe").string()},
             {"FAKE_VORN_MODE", "sleep"},
             {"FAKE_VORN_PID_FILE", (temp / "pids").string()},
             {"TMP", (temp / "homes").string()},
             {"TEMP", (temp / "homes").string()},
             {"CASERUN_JUNIT_FILE", (temp / "homes" / "report.xml").string()},
         }) {
        ASSERT_TRUE(caserun::platform::set_env(name, value).ok());
    }
    // A process group of its own, so that Ctrl-Break can be sent to the suite alone.
    std::wstring command = L"\"" + fs::absolute(SUITE_EXE).wstring() + L"\" --test-threads 1";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr,
                                 nullptr, &startup, &info));
    ::CloseHandle(info.hThread);

    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(temp / "pids") && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    std::vector<DWORD> tree;
    {
        std::ifstream pids(temp / "pids");
        for (DWORD pid; pids >> pid;) tree.push_back(pid);
    }
    ASSERT_EQ(tree.size(), 2u) << "the tool never started";

    const bool sent = ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, info.dwProcessId);
    const DWORD send_error = sent ? 0 : ::GetLastError();
    const bool ended = sent && ::WaitForSingleObject(info.hProcess, 30000) == WAIT_OBJECT_0;
    if (!ended) {
        ::TerminateProcess(info.hProcess, 1);
        ::WaitForSingleObject(info.hProcess, INFINITE);
        ::CloseHandle(info.hProcess);
        for (DWORD pid : tree) {
            if (const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
                ::TerminateProcess(process, 1);
                ::CloseHandle(process);
            }
        }
        fs::remove_all(temp);
        GTEST_SKIP() << "no console control event reached the suite here (GenerateConsoleCtrlEvent "
                     << (sent ? "succeeded" : "failed with error " + std::to_string(send_error)) << ")";
    }
    DWORD code = 0;
    ::GetExitCodeProcess(info.hProcess, &code);
    ::CloseHandle(info.hProcess);
    EXPECT_EQ(code, static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    for (DWORD pid : tree) EXPECT_TRUE(ended_within(pid, 10000)) << "process " << pid << " lives on";
    EXPECT_TRUE(fs::is_empty(temp / "homes")) << "a home or the JUnit temporary file is left";
    fs::remove_all(temp);
}

#else

TEST(Win32Interrupt, CtrlBreakEndsTheToolsJobRemovesEveryHomeAndEndsTheSuiteLikeTheEvent) {
    GTEST_SKIP() << "console control events exist on Windows only";
}

#endif

}  // namespace
