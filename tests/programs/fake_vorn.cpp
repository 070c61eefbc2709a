// A scripted stand-in for vorn: FAKE_VORN_MODE picks how it answers (and how it breaks the checks).
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
extern char** environ;
#endif

#include "caserun/platform/console/console.hpp"
#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/files/files.hpp"

namespace {

constexpr std::string_view kReply =
    R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<zav-live-auto-pick>x</zav-live-auto-pick>"}})";

std::string read_input() {
    std::cin >> std::noskipws;
    return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
}

void out(std::string_view bytes) { (void)caserun::platform::write_stdout(bytes); }
void err(std::string_view bytes) { (void)caserun::platform::write_stderr(bytes); }

// Lines of one letter, `total` bytes in all.
std::string flood(char letter, std::size_t total) {
    std::string text;
    text.reserve(total);
    while (text.size() < total) text += (text.size() % 64 == 63) ? '\n' : letter;
    return text;
}

// Writes what this process received to FAKE_VORN_DUMP, for a test to compare.
void dump(int argc, char** argv, const std::string& input) {
    nlohmann::ordered_json record;
    record["argv"] = nlohmann::json::array();
    for (int i = 0; i < argc; ++i) record["argv"].push_back(argv[i]);
    record["env"] = nlohmann::json::array();
    for (const auto& [name, value] : caserun::platform::list_env()) record["env"].push_back({name, value});
    record["stdin"] = input;
    const auto path = caserun::platform::get_env("FAKE_VORN_DUMP");
    if (!path) return;
    std::ofstream(*path, std::ios::binary) << record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Appends a process id to FAKE_VORN_PID_FILE, so that a test can check that it has ended.
void note_pid(std::uint64_t pid) {
    if (const auto path = caserun::platform::get_env("FAKE_VORN_PID_FILE")) {
        std::ofstream(*path, std::ios::app) << pid << "\n" << std::flush;
    }
}

void sleep_seconds(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

// Starts this program again as a "holder": a process of the tool's tree that does `job` (see
// run_holder) for `seconds`, with the tool's three standard streams when `streams` holds, else with
// none of them (the null device). FAKE_VORN_ESCAPE, passed on, says how it leaves the tree's group
// or session. Its process id, or 0 when it did not start.
std::uint64_t start_holder(int seconds, const std::string& job = "hold", bool streams = true) {
    (void)caserun::platform::set_env("FAKE_VORN_MODE", "holder");
    (void)caserun::platform::set_env("FAKE_VORN_HOLD", std::to_string(seconds));
    (void)caserun::platform::set_env("FAKE_VORN_JOB", job);
    const std::string exe = caserun::platform::current_exe().value();
#ifdef _WIN32
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    HANDLE null = INVALID_HANDLE_VALUE;
    if (streams) {
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    } else {
        // Its own standard handles must not reach the helper as plain inherited handles either.
        for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
            ::SetHandleInformation(::GetStdHandle(which), HANDLE_FLAG_INHERIT, 0);
        }
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        null = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
        startup.hStdInput = startup.hStdOutput = startup.hStdError = null;
    }
    std::wstring command = std::filesystem::path(exe).wstring();
    PROCESS_INFORMATION info{};
    // Asked to, it first tries to leave the job it runs in.
    const bool breakaway = caserun::platform::get_env("FAKE_VORN_ESCAPE") == std::optional<std::string>("breakaway");
    bool started = breakaway && ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                                 CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &startup, &info);
    if (!started) {
        started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
    }
    if (null != INVALID_HANDLE_VALUE) ::CloseHandle(null);
    if (!started) return 0;
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return info.dwProcessId;
#else
    // FAKE_VORN_HELPER_ENV: "forged" starts it with a variable a tree could be told by set to a
    // value of its choosing, "empty" with no environment at all (its job then comes as arguments).
    const std::string helper_env = caserun::platform::get_env("FAKE_VORN_HELPER_ENV").value_or("");
    if (helper_env == "forged") (void)caserun::platform::set_env("PROCESS_TREE_MARK", "x");
    const std::string held = std::to_string(seconds);
    char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("--holder"), const_cast<char*>(held.c_str()),
                    nullptr};
    char* no_variables[] = {nullptr};
    char** envp = helper_env == "empty" ? no_variables : environ;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!streams) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? static_cast<std::uint64_t>(pid) : 0;
#endif
}

// Writes file after file into the home until the time is up.
void write_into_home(const std::string& home, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (long i = 0; std::chrono::steady_clock::now() < until; ++i) {
        std::ofstream(std::filesystem::path(home) / ("written-" + std::to_string(i % 100000))) << "x";
    }
}

#ifndef _WIN32
// Swaps a folder of the home for a link to `outside` and back again, over and over: a removal
// that followed the link would empty `outside`.
void swap_folders_for_links(const std::string& home, const std::string& outside, int seconds) {
    const std::string folder = home + "/swap";
    const std::string parked = home + "/parked";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        ::mkdir(folder.c_str(), 0700);
        std::ofstream(folder + "/file") << "x";
        ::rename(folder.c_str(), parked.c_str());
        (void)::symlink(outside.c_str(), folder.c_str());
        ::unlink(folder.c_str());
        ::rename(parked.c_str(), folder.c_str());
    }
}

// Leaves the tool's process group (setpgid) or session (setsid, and daemon: a session of its own,
// then a second fork whose first half exits at once, naming the second's id).
void escape() {
    const std::string how = caserun::platform::get_env("FAKE_VORN_ESCAPE").value_or("");
    if (how == "setpgid") ::setpgid(0, 0);
    if (how == "setsid" || how == "daemon") ::setsid();
    if (how == "daemon") {
        const pid_t second = ::fork();
        if (second != 0) {
            note_pid(static_cast<std::uint64_t>(second));
            ::_exit(0);
        }
    }
}

// The main thread ends (pthread_exit) while a second thread writes into the home (sleeps, without
// one): the process then shows as a zombie in /proc, though it still runs.
[[noreturn]] void go_on_after_main_thread_exits(int seconds) {
    static int how_long;
    how_long = seconds;
    pthread_t second;
    if (::pthread_create(&second, nullptr, [](void*) -> void* {
            if (const auto home = caserun::platform::get_env("ZAV_HOME")) write_into_home(*home, how_long);
            else sleep_seconds(how_long);
            return nullptr;
        }, nullptr) != 0) {
        ::_exit(70);
    }
    ::pthread_exit(nullptr);
}
#endif

// A holder's job for FAKE_VORN_HOLD seconds (FAKE_VORN_JOB): hold its streams (and sleep), write
// into the home (from a second thread once the main thread has exited: main_thread_exits), or swap
// folders for links there.
int run_holder(const std::string& held_for = "1") {
#ifndef _WIN32
    escape();
#endif
    const int seconds = std::stoi(caserun::platform::get_env("FAKE_VORN_HOLD").value_or(held_for));
    const std::string job = caserun::platform::get_env("FAKE_VORN_JOB").value_or("hold");
    const std::string home = caserun::platform::get_env("ZAV_HOME").value_or(".");
    if (job == "write_home") write_into_home(home, seconds);
#ifndef _WIN32
    else if (job == "ignore_term") {
        std::signal(SIGTERM, SIG_IGN);
        sleep_seconds(seconds);
    }
    else if (job == "main_thread_exits") go_on_after_main_thread_exits(seconds);
    else if (job == "swap_links") swap_folders_for_links(home, caserun::platform::get_env("FAKE_VORN_OUTSIDE").value_or("/nonexistent"), seconds);
#endif
    else sleep_seconds(seconds);
    return 0;
}

// The descriptors this process has open, in order, one line: "0 1 2" when it inherited nothing more.
std::string open_descriptors() {
    std::string list;
#ifndef _WIN32
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return "unreadable";
    std::vector<int> numbers;
    while (const dirent* entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != ::dirfd(fds)) numbers.push_back(fd);
    }
    ::closedir(fds);
    std::sort(numbers.begin(), numbers.end());
    for (const int fd : numbers) list += (list.empty() ? "" : " ") + std::to_string(fd);
#endif
    return list;
}

// A chain of `depth` folders named "d" inside `home`.
void make_deep_tree(const std::string& home, int depth) {
#ifdef _WIN32
    // Long paths need the verbatim prefix; the platform's folder creation adds it.
    std::string path = home;
    for (int i = 0; i < depth; ++i) {
        path += "\\d";
        if (!caserun::platform::create_dir(path)) return;
    }
#else
    if (::chdir(home.c_str()) != 0) return;
    for (int i = 0; i < depth; ++i) {
        if (::mkdir("d", 0700) != 0 || ::chdir("d") != 0) return;
    }
#endif
}

// A folder its owner may only read and search, with a file in it (on Windows a read-only file).
void make_read_only_folder(const std::string& home) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(home) / "locked";
    fs::create_directory(folder);
    std::ofstream(folder / "file") << "x";
    fs::permissions(folder / "file", fs::perms::owner_read);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = caserun::platform::get_env("FAKE_VORN_MODE").value_or("good");
    const std::string reply(kReply);

    // Hostile modes: what a tool may do to the suite's machine.
    if (argc == 3 && std::string_view(argv[1]) == "--holder") return run_holder(argv[2]);
    if (mode == "holder") return run_holder();
    if (mode == "nested") {
        // A program built on the same runner as the tool: the suite itself, started with
        // FAKE_VORN_INNER_MODE for its own tool (this program again), which it runs without a
        // deadline of its own.
        note_pid(caserun::platform::process_id());
        (void)caserun::platform::set_env("FAKE_VORN_MODE", caserun::platform::get_env("FAKE_VORN_INNER_MODE").value_or("hang"));
        (void)caserun::platform::set_env("CASERUN_BIN_EXE_vorn", caserun::platform::current_exe().value());
        (void)caserun::platform::remove_env("CASERUN_TOOL_TIMEOUT");
        const std::string suite = caserun::platform::get_env("FAKE_VORN_SUITE").value_or("");
#ifndef _WIN32
        char* inner[] = {const_cast<char*>(suite.c_str()), const_cast<char*>("--exact"),
                         const_cast<char*>("emits_auto_pick_on_clean_startup"), nullptr};
        ::execv(suite.c_str(), inner);
#endif
        err("fake_vorn: cannot start the inner suite " + suite + "\n");
        return 70;
    }
    if (mode == "escape_holder") {
        // A helper that holds the output past the grace, out of the tool's group or session (or,
        // on Windows, out of its job if it can).
        note_pid(caserun::platform::process_id());
        note_pid(start_holder(60));
        out(reply + "\n");
        return 0;
    }
    if (mode == "leave_helper") {
        // A helper with no standard streams, left running when the tool exits: asleep, writing into
        // the home or swapping its folders for links (FAKE_VORN_JOB).
        note_pid(caserun::platform::process_id());
        const std::string job = caserun::platform::get_env("FAKE_VORN_JOB").value_or("hold");
        const std::uint64_t helper = start_holder(60, job, false);
        note_pid(helper);
#ifndef _WIN32
        // A daemon's first half exits at once; waiting for it makes sure the second half exists.
        if (caserun::platform::get_env("FAKE_VORN_ESCAPE") == std::optional<std::string>("daemon")) {
            ::waitpid(static_cast<pid_t>(helper), nullptr, 0);
        }
#endif
        // Long enough for a writing helper to have begun.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        out(reply + "\n");
        return 0;
    }
    if (mode == "descriptors") {
        const std::string open = open_descriptors();  // before the file below adds its own
        if (const auto path = caserun::platform::get_env("FAKE_VORN_FD_FILE")) std::ofstream(*path) << open << "\n";
        out(reply + "\n");
        return 0;
    }
    if (mode == "hang" || mode == "leak_brief" || mode == "leak_forever" || mode == "kill_group") {
        note_pid(caserun::platform::process_id());
        out("working\n");
        err("still working\n");
        note_pid(start_holder(mode == "leak_brief" ? 1 : 60, caserun::platform::get_env("FAKE_VORN_JOB").value_or("hold")));
        if (mode == "hang") sleep_seconds(60);
#ifndef _WIN32
        if (mode == "kill_group") ::kill(0, SIGTERM);
#endif
        out(reply + "\n");
        return 0;
    }

#ifndef _WIN32
    if (mode == "mount_and_hang") {
        // As the superuser may: binds the folder FAKE_VORN_MOUNT into the home, then hangs.
        const std::string home = caserun::platform::get_env("ZAV_HOME").value_or(".");
        const std::string point = home + "/mounted";
        const std::string source = caserun::platform::get_env("FAKE_VORN_MOUNT").value_or("");
        if (::mkdir(point.c_str(), 0700) != 0 || ::mount(source.c_str(), point.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            err("fake_vorn: cannot bind " + source + " at " + point + "\n");
            return 70;
        }
        out("mounted\n");
        sleep_seconds(60);
        return 0;
    }
#endif
#ifndef _WIN32
    if (mode == "take_terminal") {
        // An interactive tool: makes its own group the terminal's foreground, then waits; the
        // terminal's Ctrl-C now reaches its group alone.
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTTOU);
        ::sigprocmask(SIG_BLOCK, &stop, nullptr);
        const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty < 0 || ::tcsetpgrp(tty, ::getpgrp()) != 0) {
            err("fake_vorn: cannot take the terminal\n");
            return 70;
        }
        note_pid(caserun::platform::process_id());
        sleep_seconds(60);
        return 0;
    }
#endif
    if (mode == "no_read") {
        out(reply + "\n");
        return 0;
    }
    if (mode == "flood") {
        const std::size_t size = std::stoul(caserun::platform::get_env("FAKE_VORN_FLOOD").value_or("1048576"));
        out(flood('o', size));
        err(flood('e', size));
        (void)read_input();
        out("\n" + reply + "\n");
        return 0;
    }

    const std::string input = read_input();
    if (mode == "slow") {
        // A tool that takes its time (FAKE_VORN_DELAY_MS, 50 by default) and then answers as vorn
        // should: the reply on a clean start-up, silence otherwise.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::stoi(caserun::platform::get_env("FAKE_VORN_DELAY_MS").value_or("50"))));
        const auto event = nlohmann::json::parse(input, nullptr, false);
        const bool clean = event.is_object() && event.value("source", "") == "startup" &&
                           event.value("agent_type", "") != "quenna" &&
                           caserun::platform::get_env("VORN_HANDOFF_CHILD") != std::optional<std::string>("1");
        if (clean) out(reply + "\n");
    } else if (mode == "good") out(reply + "\n");
    else if (mode == "dump") {
        dump(argc, argv, input);
        out(reply + "\n");
    } else if (mode == "crlf") out(reply + "\r\n");
    else if (mode == "last_line_no_lf") out("starting\nhookSpecificOutput pending\n" + reply);
    else if (mode == "exit1") {
        err("boom: config unreadable\n");
        return 1;
    } else if (mode == "exit3_silent") return 3;
    else if (mode == "no_line") out("{\"hookSpecificOutput\":{}}\nzav-live-auto-pick\n");
    else if (mode == "marker_blank") {
        out(R"({"hookSpecificOutput":{"hookEventName": "SessionStart","additionalContext":"<zav-live-auto-pick>x</zav-live-auto-pick>"}})"
            "\r\n");
    } else if (mode == "escaped_tag") {
        out(R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"\u003czav-live-auto-pick\u003ex"}})"
            "\n");
    } else if (mode == "stderr_word") err("note: auto-pick skipped\n");
    else if (mode == "invalid_utf8") out("ab\xFF" "cd <zav-live-auto-pick>\n");
    else if (mode == "signal") std::raise(SIGTERM);
    else if (mode == "deep_tree") {
        make_deep_tree(caserun::platform::get_env("ZAV_HOME").value_or("."), std::stoi(caserun::platform::get_env("FAKE_VORN_DEPTH").value_or("6000")));
        out(reply + "\n");
    } else if (mode == "read_only") {
        make_read_only_folder(caserun::platform::get_env("ZAV_HOME").value_or("."));
        out(reply + "\n");
    }
    else if (mode == "crash_noisy") {
        // Says the word the silence checks look for, then ends abnormally: by a signal on POSIX,
        // with an exception code (an access violation) on Windows.
        err("auto-pick dying\n");
#ifdef _WIN32
        std::exit(static_cast<int>(0xC0000005u));
#else
        std::raise(SIGTERM);
#endif
    }
    else if (mode == "sleep") {
        // A tree of two asleep for a minute: this process and a holder. Both ids reach
        // FAKE_VORN_PID_FILE at once ("<tool pid>\n<holder pid>\n", by a rename), so once the file
        // is there, the whole tree is.
        const std::uint64_t holder = start_holder(60);
        if (holder == 0) return 70;
        if (const auto file = caserun::platform::get_env("FAKE_VORN_PID_FILE")) {
            std::ofstream(*file + ".part") << caserun::platform::process_id() << "\n" << holder << "\n";
            std::rename((*file + ".part").c_str(), file->c_str());
        }
        sleep_seconds(60);
    }
    else {
        err("fake_vorn: unknown FAKE_VORN_MODE " + mode + "\n");
        return 64;
    }
    return 0;
}
