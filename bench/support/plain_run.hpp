// The plain way to run a tool from a hand-written test: spawn it with three pipes, feed its input,
// drain both outputs from the calling thread with one poll loop, wait. No threads, no capture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bench/support/exec_args.hpp"

namespace bench {

struct PlainOutput {
    int exit_code = -1;  // -1 when a signal ended the child
    std::string out;
    std::string err;
};


// Runs `argv` (argv[0] is the program's path) to completion with `input` on its standard input.
// The input is written whole before the outputs are read, so it must fit in a pipe buffer.
// Ends this process when the child cannot be started.
PlainOutput plain_run(const std::vector<std::string>& argv, const EnvChanges& env, std::string_view input);

// A fresh private directory under $TMPDIR (else /tmp), removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace bench
