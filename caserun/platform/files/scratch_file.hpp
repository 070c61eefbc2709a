// A file for the process's own use while it runs, which nobody finds and nothing leaves behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "caserun/platform/error/result.hpp"
#include "caserun/platform/system/owned_handle.hpp"

namespace caserun::platform {

// Owner-only, and found by no one: POSIX makes it in the given folder (on that folder's file
// system) without a name (O_TMPFILE), or removes its name the moment it is made. A Windows file
// keeps its name until its last handle closes, so there it is made in the temporary folder
// (GetTempPathW) instead, under a drawn name, and deleted when it closes. Either way it goes when
// the object does, and when the process ends, however it ends. Written at its end, read anywhere.
// Move-only.
class ScratchFile {
public:
    ScratchFile() = default;
    ScratchFile(ScratchFile&& other) noexcept
        : file_(std::move(other.file_)), size_(std::exchange(other.size_, 0)) {}
    ScratchFile& operator=(ScratchFile&& other) noexcept {
        if (this != &other) {
            file_ = std::move(other.file_);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }

    // `folder` empty: the current folder. Windows: the temporary folder, whatever `folder` says.
    static Result<ScratchFile> create(std::string_view folder);

    // Adds all of bytes at the end.
    Result<void> append(std::string_view bytes);
    // Reads into `into` from `offset`: as many bytes as fit, fewer only at the end of the file.
    Result<std::size_t> read_at(std::uint64_t offset, std::span<char> into) const;
    std::uint64_t size() const { return size_; }

private:
    OwnedHandle file_;
    std::uint64_t size_ = 0;
};

}  // namespace caserun::platform
