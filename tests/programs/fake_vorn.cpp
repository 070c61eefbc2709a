// A scripted stand-in for vorn: FAKE_VORN_MODE picks how it answers (and how it breaks the checks).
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

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "platform/console/console.hpp"
#include "platform/system/environment.hpp"
#include "platform/files/files.hpp"

namespace {

constexpr std::string_view kReply =
    R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<zav-live-auto-pick>x</zav-live-auto-pick>"}})";

std::string read_input() {
    std::cin >> std::noskipws;
    return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
}

void out(std::string_view bytes) { (void)platform::write_stdout(bytes); }
void err(std::string_view bytes) { (void)platform::write_stderr(bytes); }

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
    for (const auto& [name, value] : platform::list_env()) record["env"].push_back({name, value});
    record["stdin"] = input;
    const auto path = platform::get_env("FAKE_VORN_DUMP");
    if (!path) return;
    std::ofstream(*path, std::ios::binary) << record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Appends a process id to FAKE_VORN_PID_FILE, so that a test can check that it has ended.
void note_pid(std::uint64_t pid) {
    if (const auto path = platform::get_env("FAKE_VORN_PID_FILE")) {
        std::ofstream(*path, std::ios::app) << pid << "\n" << std::flush;
    }
}

void sleep_seconds(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

// Starts this program again as a "holder": a process of the tool's tree that inherits its three
// standard streams and keeps them open for `seconds`. Its process id, or 0 when it did not start.
std::uint64_t start_holder(int seconds) {
    (void)platform::set_env("FAKE_VORN_MODE", "holder");
    (void)platform::set_env("FAKE_VORN_HOLD", std::to_string(seconds));
    const std::string exe = platform::current_exe().value();
#ifdef _WIN32
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command = std::filesystem::path(exe).wstring();
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        return 0;
    }
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return info.dwProcessId;
#else
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ) != 0) return 0;
    return static_cast<std::uint64_t>(pid);
#endif
}

// A chain of `depth` folders named "d" inside `home`.
void make_deep_tree(const std::string& home, int depth) {
#ifdef _WIN32
    // Long paths need the verbatim prefix; the platform's folder creation adds it.
    std::string path = home;
    for (int i = 0; i < depth; ++i) {
        path += "\\d";
        if (!platform::create_dir(path)) return;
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
    const std::string mode = platform::get_env("FAKE_VORN_MODE").value_or("good");
    const std::string reply(kReply);

    // Hostile modes: what a tool may do to the suite's machine.
    if (mode == "holder") {
        sleep_seconds(std::stoi(platform::get_env("FAKE_VORN_HOLD").value_or("1")));
        return 0;
    }
    if (mode == "hang" || mode == "leak_brief" || mode == "leak_forever" || mode == "kill_group") {
        note_pid(platform::process_id());
        out("working\n");
        err("still working\n");
        note_pid(start_holder(mode == "leak_brief" ? 1 : 60));
        if (mode == "hang") sleep_seconds(60);
#ifndef _WIN32
        if (mode == "kill_group") ::kill(0, SIGTERM);
#endif
        out(reply + "\n");
        return 0;
    }

    if (mode == "no_read") {
        out(reply + "\n");
        return 0;
    }
    if (mode == "flood") {
        const std::size_t size = std::stoul(platform::get_env("FAKE_VORN_FLOOD").value_or("1048576"));
        out(flood('o', size));
        err(flood('e', size));
        (void)read_input();
        out("\n" + reply + "\n");
        return 0;
    }

    const std::string input = read_input();
    if (mode == "good") out(reply + "\n");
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
        make_deep_tree(platform::get_env("ZAV_HOME").value_or("."), std::stoi(platform::get_env("FAKE_VORN_DEPTH").value_or("6000")));
        out(reply + "\n");
    } else if (mode == "read_only") {
        make_read_only_folder(platform::get_env("ZAV_HOME").value_or("."));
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
        if (const auto file = platform::get_env("FAKE_VORN_PID_FILE")) {
            std::ofstream(*file + ".part") << platform::process_id() << "\n" << holder << "\n";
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
