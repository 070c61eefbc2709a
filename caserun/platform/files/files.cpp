// File helpers shared by every platform: path joining and splitting, nested directories, whole files.
#include "caserun/platform/files/files.hpp"

namespace caserun::platform {

namespace {

// The length of path without trailing separators, keeping a lone root separator.
std::size_t trimmed_length(std::string_view path) {
    std::size_t end = path.size();
    while (end > 1 && is_path_separator(path[end - 1])) --end;
    return end;
}

// The position of the separator before the last component, or npos.
std::size_t last_separator(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (is_path_separator(path[i - 1])) return i - 1;
    return std::string_view::npos;
}

}  // namespace

// Windows also accepts '/', so both count there; on POSIX both are '/'.
bool is_path_separator(char c) { return c == path_separator() || c == '/'; }

std::string join_path(std::string_view base, std::string_view name) {
    std::string joined(base);
    if (!joined.empty() && !is_path_separator(joined.back())) joined += path_separator();
    joined += name;
    return joined;
}

std::string parent_path(std::string_view path) {
    path = path.substr(0, trimmed_length(path));
    const std::size_t sep = last_separator(path);
    if (sep == std::string_view::npos || path.size() == 1) return {};
    // Strip the separators before the last component, but keep the root itself.
    std::size_t end = sep;
    while (end > 0 && is_path_separator(path[end - 1])) --end;
    return std::string(path.substr(0, end == 0 ? 1 : end));
}

std::string file_name(std::string_view path) {
    path = path.substr(0, trimmed_length(path));
    if (path.size() == 1 && is_path_separator(path[0])) return {};
    const std::size_t sep = last_separator(path);
    return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

namespace {

// Makes path and its missing parents, but none at or above `root` (empty: no such floor).
Result<void> create_dirs(std::string_view root, std::string_view path) {
    if (path.empty()) return {};
    if (!root.empty() && trimmed_length(path) <= trimmed_length(root)) {
        if (auto meta = metadata(path); !meta) return meta.error();
        return {};
    }
    auto made = create_dir(path);
    if (made) return {};
    if (made.error().kind == ErrorKind::NotFound) {
        const std::string parent = parent_path(path);
        if (!parent.empty() && parent != path) {
            if (auto up = create_dirs(root, parent); !up) return up;
            made = create_dir(path);
            if (made) return {};
        }
    }
    // Someone else may have made it meanwhile; an existing directory is success.
    if (auto meta = metadata(path); meta && meta.value().is_dir) return {};
    return made;
}

}  // namespace

Result<void> create_dir_all(std::string_view path) { return create_dirs({}, path); }

Result<void> create_dir_all_below(std::string_view root, std::string_view path) { return create_dirs(root, path); }

Result<void> write_file(std::string_view path, std::string_view bytes) {
    auto file = OutputFile::create(path);
    if (!file) return file.error();
    return file.value().write_all(bytes);
}

}  // namespace caserun::platform
