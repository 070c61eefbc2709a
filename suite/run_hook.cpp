// Running the hook command: one writer and two reader threads around the child, then the wait.
#include <functional>
#include <vector>

#include "suite/hook.hpp"
#include "runner/capture.hpp"
#include "runner/failure.hpp"

namespace suite {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// One output stream: the pipe while it is read, then every byte it gave.
struct Drain {
    platform::PipeEnd pipe;
    std::string bytes;
    std::optional<platform::IoError> error;
};

void drain(Drain& stream) {
    std::vector<char> buffer(kReadChunk);
    while (true) {
        auto got = stream.pipe.read(buffer);
        if (!got) {
            stream.error = got.error();
            break;
        }
        if (got.value() == 0) break;
        stream.bytes.append(buffer.data(), got.value());
    }
    // After a read error the child must not block forever on a pipe nobody reads.
    stream.pipe.close();
}

}  // namespace

platform::Result<HookOutput> run_hook(const HookCommand& command) {
    platform::SpawnRequest request{command.program, command.args, {}};
    request.env_changes.assign(command.env_changes.begin(), command.env_changes.end());
    auto spawned = platform::spawn(request);
    if (!spawned) return spawned.error();
    platform::Child child = std::move(spawned).value();

    // Declared after the child and before the threads: on any early exit the threads are joined
    // first, then our pipe ends close, then the child is waited for.
    platform::PipeEnd input = std::move(child.stdin_pipe);
    Drain out{std::move(child.stdout_pipe), {}, {}};
    Drain err{std::move(child.stderr_pipe), {}, {}};
    const std::optional<std::string> payload = command.stdin_bytes;
    platform::Thread writer, out_reader, err_reader;

    auto start = [&](platform::Thread& slot, const char* name, std::function<void()> body) {
        auto started = runner::spawn_thread(name, std::move(body));
        if (started) {
            slot = std::move(started).value();
            return;
        }
        // Close every end no running thread owns, so that the child can end and be waited for.
        if (!writer.joinable()) input.close();
        if (!out_reader.joinable()) out.pipe.close();
        if (!err_reader.joinable()) err.pipe.close();
        runner::fail("failed to spawn thread: " + platform::debug_string(started.error()));
    };

    if (payload) {
        start(writer, "vorn-stdin", [&] {
            // A child that closed its input early makes this fail; that is no error of the run.
            (void)input.write_all(*payload);
            input.close();
        });
    }
    start(out_reader, "vorn-stdout", [&] { drain(out); });
    start(err_reader, "vorn-stderr", [&] { drain(err); });

    if (writer.joinable()) writer.join();
    input.close();
    auto status = child.wait();
    if (!status) return status.error();
    out_reader.join();
    err_reader.join();

    for (const auto* stream : {&out, &err}) {
        if (stream->error) {
            const char* which = stream == &out ? "standard output" : "standard error";
            runner::fail(std::string("failed to read the ") + which + " of vorn plugin-session-start: " +
                         platform::debug_string(*stream->error));
        }
    }
    return HookOutput{status.value(), std::move(out.bytes), std::move(err.bytes)};
}

}  // namespace suite
