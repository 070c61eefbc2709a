// Unpredictable names and the retry on a clash, shared by every platform.
#include "caserun/platform/files/safe_create.hpp"

#include <array>
#include <cstddef>

#include "caserun/platform/system/random.hpp"

namespace caserun::platform {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kNameChars = 12;

// Tries drawn names until one can be made; `make` answers for one full path.
template <class Made, class Make>
Result<Made> first_free_name(std::string_view folder, std::string_view prefix, std::string_view suffix,
                             const NameDraw& draw, std::string_view what, Make make) {
    for (int attempt = 0; attempt < kNewNameTries; ++attempt) {
        auto part = draw();
        if (!part) return part.error();
        std::string path = join_path(folder, std::string(prefix) + part.value() + std::string(suffix));
        auto made = make(path);
        if (made) return std::move(made).value();
        if (made.error().kind != ErrorKind::AlreadyExists) return made.error();
    }
    const std::string shown = folder.empty() ? std::string(".") : std::string(folder);
    return IoError::with_message(ErrorKind::AlreadyExists,
                                 "no new " + std::string(what) + " could be made in " + shown + ": " +
                                     std::to_string(kNewNameTries) + " names in a row were taken");
}

}  // namespace

Result<std::string> draw_random_name() {
    // 64 random bytes for 12 characters: a byte is used only below the largest multiple of the
    // alphabet's size, so every character is equally likely; 64 leave ample room for rejects.
    std::array<std::byte, 64> bytes{};
    std::string name;
    while (name.size() < kNameChars) {
        if (auto filled = fill_secure_random(bytes); !filled) return filled.error();
        for (std::byte b : bytes) {
            const auto value = static_cast<unsigned>(b);
            if (value >= 256 - 256 % kAlphabet.size()) continue;
            name += kAlphabet[value % kAlphabet.size()];
            if (name.size() == kNameChars) break;
        }
    }
    return name;
}

Result<NewFile> create_unique_file(std::string_view folder, std::string_view prefix, std::string_view suffix,
                                   const NameDraw& draw) {
    return first_free_name<NewFile>(folder, prefix, suffix, draw, "file", [](const std::string& path) -> Result<NewFile> {
        auto file = create_new_file(path);
        if (!file) return file.error();
        return NewFile{path, std::move(file).value()};
    });
}

Result<std::string> create_unique_dir(std::string_view folder, std::string_view prefix, std::string_view suffix,
                                      const NameDraw& draw) {
    return first_free_name<std::string>(folder, prefix, suffix, draw, "folder",
                                        [](const std::string& path) -> Result<std::string> {
                                            if (auto made = create_private_dir(path); !made) return made.error();
                                            return path;
                                        });
}

}  // namespace caserun::platform
