// A failing case's run kept for inspection: what the tool was sent and gave back, and its home.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "caserun/platform/error/result.hpp"
#include "suite/fixture.hpp"
#include "suite/hook.hpp"

namespace suite {

inline constexpr std::string_view kArtifactDirVariable = "CASERUN_ARTIFACT_DIR";
inline constexpr std::string_view kUndeclaredOutputsVariable = "TEST_UNDECLARED_OUTPUTS_DIR";

// The folder failing runs are kept in: CASERUN_ARTIFACT_DIR, else the test environment's
// TEST_UNDECLARED_OUTPUTS_DIR; none when both are unset or empty.
std::optional<std::string> artifact_dir();

// Whether the folder of artifact_dir() can take kept runs, checked before any case: it is made
// when missing (with its parents), and a folder of a drawn name is made in it and removed again,
// and so are the folders this process made (one another process has put something in meanwhile
// stays): suites started at once with the same new folder never disturb each other. Nothing when
// it can, or when there is no such folder; otherwise the message that refuses it:
// "cannot keep failing runs in <dir> (<variable>): <error>", the error being "not a folder" for
// an entry of another kind or a dangling link.
std::optional<std::string> artifact_dir_problem();

// What one run of the tool was sent and gave back, as far as it got.
struct RunRecord {
    std::optional<std::string> stdin_bytes;
    std::optional<HookOutput> output;
};

// Writes <dir>/<case_name> (when the name is taken, "<case_name>-2", "-3", ... up to "-100"; `dir`
// itself is made when missing; folders and files as the user's umask lets) holding
//   event.json       the standard input sent, when recorded
//   stdout, stderr   the tool's output bytes, when recorded
//   exit_status      the exit status's debug rendering and a line feed, when recorded
//   home/            a copy of the home as the tool left it (caserun/platform/files/copy_tree.hpp bounds)
//   home-cut.txt     one line for each thing the copy left out, only when it left something out,
//                    its path quoted as failure messages quote text
// Returns the folder's path, or the first error (which names the entry concerned). Whole or not
// at all, interrupts included: the record is written into a new folder of a drawn name beside
// (".<case_name>-XXXXXXXXXXXX.tmp", made safely), which is renamed to its name as the last step;
// a folder that could not be written completely is removed again (the error then says so, and
// names what could not be removed), and so is one an interrupt's clean-up finds (its removal
// refuses every entry the copy would still make), each with the folders made for it that stayed
// empty; once the clean-up has begun, none is renamed.
caserun::platform::Result<std::string> keep_run(std::string_view dir, std::string_view case_name, std::string_view home,
                                       const RunRecord& record);

// Keeps a case's run when the case fails. Declare it in the case body right after the
// IsolatedHome, so that it ends first and the home is still there to copy, and give it what the
// run sent and got. When the case ends by a failure while it lives and artifact_dir() was set
// when it was made, it keeps the run (keep_run) and adds one line to the case's captured output:
//   note: the run of vorn plugin-session-start is kept in <folder>
// or, when that failed, "note: the run of vorn plugin-session-start could not be kept: <error>".
// A passing case keeps nothing, and without the setting nothing is held. Nothing is kept once
// an interrupt's clean-up has begun (the home is being removed).
class KeptRun {
public:
    KeptRun(std::string_view case_name, const IsolatedHome& home);
    KeptRun(const KeptRun&) = delete;
    KeptRun& operator=(const KeptRun&) = delete;
    ~KeptRun();

    void sent(std::string_view stdin_bytes);
    void got(HookOutput output);
    // Whether a failure would keep the run (artifact_dir() was set): only then is what the run got
    // worth a copy.
    bool keeps() const { return dir_.has_value(); }

private:
    std::optional<std::string> dir_;
    std::string case_name_;
    std::string home_;
    int unwinding_at_start_;
    RunRecord record_;
};

}  // namespace suite
