// Running the hook command: one writer and two reader threads around the child, then the wait.
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "suite/hook.hpp"
#include "runner/capture.hpp"
#include "runner/failure.hpp"

namespace suite {

namespace {

// Outputs are read into chunks that never move once written, and assembled once at their exact
// size. A string grown by doubling copies everything read so far at each step and holds both
// copies for a moment; with two large streams that peaked at half as much again as the bytes.
// The first chunk is small, for the usual reply of a few lines. Later ones are at least as large
// as the biggest block glibc's allocator ever serves from its heaps, so each is a mapping of its
// own that goes back to the system the moment it has been copied out; untouched pages of a chunk
// take no memory.
constexpr std::size_t kFirstChunk = 64 * 1024;
constexpr std::size_t kLaterChunk = 32 * 1024 * 1024;

class Chunks {
public:
    // The first chunk is allocated by whoever makes the Chunks (the case's thread): a reader
    // thread whose output fits in it never allocates, and so never makes the allocator set up
    // an arena of its own for it.
    Chunks() { (void)space(); }

    // Room for the next read, at the end of the last chunk.
    std::span<char> space() {
        if (chunks_.empty() || chunks_.back().used == chunks_.back().size) {
            const std::size_t size = chunks_.empty() ? kFirstChunk : kLaterChunk;
            chunks_.push_back(Chunk{std::make_unique_for_overwrite<char[]>(size), size, 0});
        }
        Chunk& last = chunks_.back();
        return {last.data.get() + last.used, last.size - last.used};
    }
    void commit(std::size_t count) { chunks_.back().used += count; }

    // Every byte in order, releasing each chunk as soon as it has been copied.
    std::string take() {
        std::size_t total = 0;
        for (const Chunk& chunk : chunks_) total += chunk.used;
        std::string bytes;
        bytes.reserve(total);
        for (Chunk& chunk : chunks_) {
            bytes.append(chunk.data.get(), chunk.used);
            chunk.data.reset();
        }
        chunks_.clear();
        return bytes;
    }

private:
    struct Chunk {
        std::unique_ptr<char[]> data;
        std::size_t size;
        std::size_t used;
    };
    std::vector<Chunk> chunks_;
};

// One output stream: the pipe while it is read, and every byte it gave.
struct Drain {
    platform::PipeEnd pipe;
    Chunks chunks;
    std::optional<platform::IoError> error;
};

void drain(Drain& stream) {
    while (true) {
        auto got = stream.pipe.read(stream.chunks.space());
        if (!got) {
            stream.error = got.error();
            break;
        }
        if (got.value() == 0) break;
        stream.chunks.commit(got.value());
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
    // One stream after the other, so that only one chunk at a time is held twice.
    std::string out_bytes = out.chunks.take();
    return HookOutput{status.value(), std::move(out_bytes), err.chunks.take()};
}

}  // namespace suite
