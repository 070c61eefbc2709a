// The isolated home: the case's own folder under the home's names, kept as the run of the tool.
#pragma once

#include <string_view>
#include <utility>

#include "caserun/cli.hpp"
#include "caserun/platform/error/result.hpp"
#include "caserun/platform/files/safe_create.hpp"

namespace suite {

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

}  // namespace suite
