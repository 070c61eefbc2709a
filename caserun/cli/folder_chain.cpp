// A folder chain made beside other programs: each folder made or found, none taken that is not ours.
#include "caserun/cli/folder_chain.hpp"

namespace caserun {

namespace {

platform::IoError not_a_folder() {
    return platform::IoError::with_message(platform::ErrorKind::NotADirectory, "not a folder");
}

// One folder of a chain: true when this process made it, false when it was there already.
platform::Result<bool> make_folder(const std::string& path) {
    for (int attempt = 1;; ++attempt) {
        auto created = platform::create_dir(path, platform::Access::UserDefault);
        if (created) return true;
        if (created.error().kind != platform::ErrorKind::AlreadyExists) return created.error();
        auto meta = platform::metadata(path);
        if (meta) {
            if (meta.value().is_dir) return false;
            return not_a_folder();
        }
        if (meta.error().kind != platform::ErrorKind::NotFound) return meta.error();
        // A dangling link, or a folder another process removed between the two looks: try again.
        if (attempt == kChainTries) return not_a_folder();
    }
}

}  // namespace

platform::Result<void> make_folder_chain(const std::string& dir, std::vector<std::string>& made) {
    std::vector<std::string> chain{dir};
    for (std::string parent = platform::parent_path(dir); !parent.empty() && parent != chain.back();
         parent = platform::parent_path(parent)) {
        auto meta = platform::metadata(parent);
        if (meta || meta.error().kind != platform::ErrorKind::NotFound) break;
        chain.push_back(parent);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        auto made_now = make_folder(*it);
        if (!made_now) return made_now.error();
        if (made_now.value()) made.push_back(*it);
    }
    return {};
}

std::optional<platform::RemoveError> take_away_made(const std::string& folder, const std::vector<std::string>& made) {
    std::optional<platform::RemoveError> left;
    if (!folder.empty()) left = platform::remove_dir_all(folder);
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        if (!platform::remove_empty_dir(*it)) break;
    }
    return left;
}

}  // namespace caserun
