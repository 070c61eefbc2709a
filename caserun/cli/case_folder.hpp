// The case's own folder: private, made for the case, removed when it ends, and kept whole with the
// runs made through it when the case fails.
#pragma once

#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>

#include "caserun/cli/program_run.hpp"
#include "caserun/platform/error/result.hpp"
#include "caserun/platform/files/name_source.hpp"

namespace caserun {

// The names a case folder tries: ".tmp" + six characters drawn uniformly from [A-Za-z0-9], from a
// generator set up for this one creation from the thread's own and reseeded once from the
// system's secure random source just before the fourth attempt.
platform::NameSource case_folder_names();

struct CaseFolderOptions {
    // The name of the folder kept when the case fails; empty: the running case's name (the
    // name of the thread that makes the folder). Every character but a letter, a digit, '_', '-'
    // and '.' becomes '_' ("parses::zero" is kept as "parses__zero").
    std::string case_name;
    // The name of the folder's copy in the kept record.
    std::string copy_name = "folder";
    // What the note after a failure names: "note: <subject> is kept in <path>".
    std::string subject = "the case's folder";
    // The names tried, up to 65536 of them; empty: case_folder_names().
    platform::NameSource names;
};

// A freshly made, uniquely named, owner-only folder (0700 on POSIX) in TEST_TMPDIR when that is
// set and not empty, else in the system's temporary folder. Move-only.
//
// When it ends, the folder is removed with everything in it. What cannot be removed leaves the
// case's outcome alone but is named in one warning line on standard error: "warning: could not
// remove <path>: <error>". An interrupt of the run removes every case folder still there
// (caserun/platform/cleanup/undo.hpp); once its clean-up has begun, no folder is made.
//
// When it ends while its case fails (its destruction is part of a failure's unwinding, not of a
// skip's, or the case's CASERUN_EXPECT checks have failed) and CASERUN_ARTIFACT_DIR (else Bazel's
// TEST_UNDECLARED_OUTPUTS_DIR) was set when it was made, it is first kept (keep_folder,
// caserun/cli/kept_folder.hpp) as <dir>/<case name> holding
//   run-1/, run-2/, ...  each run made through run() below: `command` (the program, each
//                        argument, each change of the environment, the working folder, the input
//                        file and the time limit, one a line, texts quoted), `stdin` (the input
//                        text given), `stdout`, `stderr` and `exit_status` (the status's debug
//                        rendering, and "the time limit passed" after one); a run that ended the
//                        case has what it got to
//   the files given to record()
//   folder/              a bounded copy of the folder as it is then (folder-cut.txt: what the
//                        copy left out)
// and one line goes to the case's output: "note: the case's folder is kept in <path>", or
// "note: the case's folder could not be kept: <error>". Nothing is kept once an interrupt's
// clean-up has begun.
class CaseFolder {
public:
    // Makes the folder for the running case; when it cannot be made the case ends with "the case's
    // folder could not be made: <error>".
    explicit CaseFolder(std::source_location where = std::source_location::current());
    explicit CaseFolder(CaseFolderOptions options, std::source_location where = std::source_location::current());
    // The same, the error being returned. An error keeps the kind of the underlying one and
    // carries the path attempted; when every name was taken it is AlreadyExists, "too many
    // temporary files exist", with the base folder's path.
    static platform::Result<CaseFolder> make(CaseFolderOptions options = {});

    CaseFolder(CaseFolder&& other) noexcept;
    CaseFolder& operator=(CaseFolder&&) = delete;
    CaseFolder(const CaseFolder&) = delete;
    CaseFolder& operator=(const CaseFolder&) = delete;
    ~CaseFolder();

    // Absolute, with no separator at the end.
    const std::string& path() const { return path_; }
    // A path inside: "a.json", "data/b.json".
    std::string path(std::string_view relative) const;

    // Writes the file at `relative` inside (its folders made when missing), replacing one there;
    // the case ends when it cannot ("could not write <path>: <error>").
    void write(std::string_view relative, std::string_view bytes,
               std::source_location where = std::source_location::current());

    // Runs `make`, which makes files in the folder (and must not wait long), so that the folder's
    // removal never runs meanwhile: a removal that begins waits for it, then takes the folder with
    // all it made. False, and nothing run, once the removal has begun (on an interrupt).
    bool fill(const std::function<void()>& make);

    // caserun::run, recorded for the kept folder: what was run before it starts, what it gave
    // back once it is done. Safe from several threads of the case at once.
    RunResult run(const Run& run, std::source_location where = std::source_location::current());

    // Whether a failure would keep the folder: only then is a record worth making.
    bool keeps() const;
    // A file for the kept record, at `name` in it ('/' between folders); nothing when it keeps
    // nothing.
    void record(std::string name, std::string bytes);

private:
    struct State;
    CaseFolder(std::string path, std::unique_ptr<State> state);

    std::string path_;
    std::unique_ptr<State> state_;  // its removal and what a failure keeps; null once moved from
};

}  // namespace caserun
