// A scripted stand-in for vorn: FAKE_VORN_MODE picks how it answers (and how it breaks the checks).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "platform/console.hpp"
#include "platform/environment.hpp"
#include "platform/files.hpp"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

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

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = platform::get_env("FAKE_VORN_MODE").value_or("good");
    const std::string reply(kReply);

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
        // A tree of two asleep for a minute: this process and a grandchild. The grandchild writes
        // "<tool pid>\n<grandchild pid>\n" to FAKE_VORN_PID_FILE (whole, by a rename), so once the
        // file is there, the whole tree is.
        const auto settle = [](const std::string& tool_pid) {
            if (const auto file = platform::get_env("FAKE_VORN_PID_FILE")) {
                std::ofstream(*file + ".part") << tool_pid << "\n" << platform::process_id() << "\n";
                std::rename((*file + ".part").c_str(), file->c_str());
            }
            std::this_thread::sleep_for(std::chrono::seconds(60));
        };
        const std::string self = std::to_string(platform::process_id());
#ifdef _WIN32
        // The grandchild is this program again, told its parent's id; it starts in the same job.
        if (const auto parent = platform::get_env("FAKE_VORN_SLEEP_PARENT")) {
            settle(*parent);
            return 0;
        }
        _putenv_s("FAKE_VORN_SLEEP_PARENT", self.c_str());
        if (_spawnl(_P_NOWAIT, argv[0], argv[0], nullptr) == -1) return 70;
#else
        // A plain fork: the grandchild stays in the tool's process group.
        if (::fork() == 0) {
            settle(self);
            std::_Exit(0);
        }
#endif
        std::this_thread::sleep_for(std::chrono::seconds(60));
    }
    else {
        err("fake_vorn: unknown FAKE_VORN_MODE " + mode + "\n");
        return 64;
    }
    return 0;
}
