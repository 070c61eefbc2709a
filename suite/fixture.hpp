// The ground a case stands on: the environment lock, the isolated home, the ZAV_HOME guard and
// the live-instance files.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "caserun/cli.hpp"
#include "caserun/platform/error/result.hpp"
#include "caserun/platform/files/safe_create.hpp"
#include "caserun/platform/cleanup/undo.hpp"

namespace suite {

// The one lock that lets only one case body run at a time. A case that fails still releases it,
// and the next case takes it like any other.
extern std::mutex ENV_LOCK;

// The names a home tries: the case folder's (caserun/cli/case_folder.hpp), ".tmp" + six
// characters drawn uniformly from [A-Za-z0-9], from a generator set up for this one creation from
// the thread's own and reseeded once from the system's secure random source just before the
// fourth attempt.
caserun::platform::NameSource home_names();

// The isolated home: the case's own folder (caserun/cli/case_folder.hpp) under the home's names, a
// freshly created, uniquely named, owner-only directory in the temporary directory, or in
// TEST_TMPDIR when that is set and not empty. Move-only; removing it with everything in it on
// destruction. What cannot be removed leaves the case's outcome alone but is named in one
// warning line on standard error: "warning: could not remove <path>: <error>". An interrupt of
// the run removes every home still there (caserun/platform/cleanup/undo.hpp); once its clean-up
// has begun, no home is made (Interrupted).
//
// A failing case's home is kept first, when CASERUN_ARTIFACT_DIR (else TEST_UNDECLARED_OUTPUTS_DIR)
// was set when it was made: what the case recorded of its run (suite/artifacts.hpp) and a copy of
// the home as the tool left it (home/, home-cut.txt), with the note "note: the run of vorn
// plugin-session-start is kept in <folder>" (or "could not be kept: <error>").
class IsolatedHome : public caserun::CaseFolder {
public:
    // Creates the directory under the first of up to 65536 names not taken, for the case
    // `case_name` (empty: the running case). Errors keep the kind of the underlying error and
    // carry the path attempted; when every name was taken, the error is AlreadyExists, "too many
    // temporary files exist", with the base directory's path.
    static caserun::platform::Result<IsolatedHome> create(const caserun::platform::NameSource& names = home_names(),
                                                          std::string_view case_name = {});

private:
    explicit IsolatedHome(caserun::CaseFolder folder) : CaseFolder(std::move(folder)) {}
};

// Points the suite's own ZAV_HOME at a path for its lifetime, then restores the exact previous
// value (bytes), or removes the variable when it was absent. An interrupt of the run restores the
// value from before the oldest guard still alive; once its clean-up has begun, a new guard ends
// the case instead of changing the variable.
class ScopedEnvVar {
public:
    explicit ScopedEnvVar(std::string_view path);
    ScopedEnvVar(const ScopedEnvVar&) = delete;
    ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;
    ~ScopedEnvVar() noexcept(false);

private:
    std::optional<std::string> previous_;
    caserun::platform::UndoStep restore_;
};

// Registers a live instance inside the home: <home>/vornery/<instance_id>/ready (empty) and
// info.json (the instance descriptor, compact JSON). Ends the case on failure. A case calls it
// through IsolatedHome::fill, so that an interrupt never removes the home halfway through.
void write_live_instance(std::string_view home, std::string_view instance_id, std::string_view session_id);

// The exact bytes of info.json for the given ids and process id.
std::string instance_descriptor(std::string_view instance_id, std::string_view session_id, std::uint32_t pid,
                                std::uint32_t parent_pid);

}  // namespace suite
