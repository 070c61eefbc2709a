// A folder and its missing parents, made by several programs started at once (the artifacts
// folder of `ctest -j4`): each makes what is missing, takes what another made as it is, and takes away
// only what it made itself.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "caserun/platform/error/result.hpp"
#include "caserun/platform/files/files.hpp"

namespace caserun {

// How often a chain is made again when a folder of it vanished meanwhile.
inline constexpr int kChainTries = 16;

// Makes `dir` with its missing parents, outermost first, and adds those this process made to
// `made`. An entry of another kind where a folder belongs, a dangling link too, is NotADirectory,
// "not a folder".
platform::Result<void> make_folder_chain(const std::string& dir, std::vector<std::string>& made);

// Makes `dir` with its missing parents, then what `make` makes in it. Another program's trial may
// take away the folders it made just then: a folder of the chain that vanished before `make` was
// done (NotFound) is made again and `make` tried again, up to kChainTries times.
template <class Made>
platform::Result<Made> in_folder_chain(const std::string& dir, std::vector<std::string>& made,
                                       const std::function<platform::Result<Made>()>& make) {
    for (int attempt = 1;; ++attempt) {
        auto chain = make_folder_chain(dir, made);
        auto result = chain ? make() : platform::Result<Made>(chain.error());
        if (result || result.error().kind != platform::ErrorKind::NotFound || attempt == kChainTries) {
            return result;
        }
    }
}

// Takes away `folder` with everything in it (none when empty), then the folders of `made`,
// innermost first. A folder another program has put something in meanwhile stays, and so do those
// above it. What of `folder` could not be removed, if anything.
std::optional<platform::RemoveError> take_away_made(const std::string& folder, const std::vector<std::string>& made);

}  // namespace caserun
