// A failing case's folder kept for inspection: where (the artifacts folder), and the keeping itself,
// whole or not at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caserun/platform/error/result.hpp"

namespace caserun {

inline constexpr std::string_view kArtifactDirVariable = "CASERUN_ARTIFACT_DIR";
inline constexpr std::string_view kUndeclaredOutputsVariable = "TEST_UNDECLARED_OUTPUTS_DIR";

// The folder failing cases are kept in: CASERUN_ARTIFACT_DIR, else the test environment's
// TEST_UNDECLARED_OUTPUTS_DIR; none when both are unset or empty.
std::optional<std::string> artifact_dir();

// Whether the folder of artifact_dir() can take kept folders, for a program to check before any
// case: it is made when missing (with its parents), and a folder of a drawn name is made in it
// and removed again, and so are the folders this process made (one another process has put
// something in meanwhile stays): programs started at once with the same new folder never
// disturb each other. Nothing when it can, or when there is no such folder; otherwise the message
// that refuses it: "cannot keep failing runs in <dir> (<variable>): <error>", the error being
// "not a folder" for an entry of another kind or a dangling link.
std::optional<std::string> artifact_dir_problem();

// One file of a kept record: its path in the record ('/' between folders, which are made) and
// its bytes.
struct KeptFile {
    std::string name;
    std::string bytes;
};

// Writes <dir>/<case_name> (when the name is taken, "<case_name>-2", "-3", ... up to "-100"; `dir`
// itself is made when missing; folders and files as the user's umask lets) holding
//   the files        in their order
//   <copy_name>/     a copy of `folder` as it is (caserun/platform/files/copy_tree.hpp bounds)
//   <copy_name>-cut.txt  one line for each thing the copy left out, only when it left something
//                    out, its path quoted as failure messages quote text
// Returns the kept folder's path, or the first error (which names the entry concerned). Whole or
// not at all, interrupts included: the record is written into a new folder of a drawn name beside
// (".<case_name>-XXXXXXXXXXXX.tmp", made safely), which is renamed to its name as the last step;
// a folder that could not be written completely is removed again (the error then says so, and
// names what could not be removed), and so is one an interrupt's clean-up finds (its removal
// refuses every entry the copy would still make), each with the folders made for it that stayed
// empty; once the clean-up has begun, none is renamed.
platform::Result<std::string> keep_folder(std::string_view dir, std::string_view case_name, std::string_view folder,
                                          std::string_view copy_name, const std::vector<KeptFile>& files);

}  // namespace caserun
