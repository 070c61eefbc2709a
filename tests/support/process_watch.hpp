// Watching processes by id from a test: whether one still runs, and the ids a helper program noted.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform_test {

// Whether a process of that id is still running; an ended one left as a zombie counts as ended,
// but not one whose main thread alone has ended while another thread runs (it shows as a zombie
// too, with more than one thread).
inline bool running(std::uint64_t pid) {
#ifdef _WIN32
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return false;
    const bool alive = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return alive;
#else
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto state = line.rfind(')');
    if (state == std::string::npos || state + 2 >= line.size() || line[state + 2] != 'Z') return true;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string field; std::getline(status, field);) {
        if (field.starts_with("Threads:")) return std::stoul(field.substr(8)) > 1;
    }
    return false;
#endif
}

// Whether it ended within `limit` (an ended process may take a moment to go).
inline bool ends_within(std::uint64_t pid, std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (running(pid) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !running(pid);
}

// The ids in a file of one id per line (0 for a start that failed is left out).
inline std::vector<std::uint64_t> noted_pids(const std::filesystem::path& file) {
    std::vector<std::uint64_t> pids;
    std::ifstream in(file);
    for (std::uint64_t pid; in >> pid;) {
        if (pid != 0) pids.push_back(pid);
    }
    return pids;
}

}  // namespace platform_test
