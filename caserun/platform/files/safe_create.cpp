// Names for new entries and the search for a free one, shared by every platform.
#include "caserun/platform/files/safe_create.hpp"

#include <array>
#include <cstddef>

#include "caserun/platform/system/random.hpp"

namespace caserun::platform {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kNameChars = 12;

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

// Tries the names of `names` until one can be made; `make` answers for one full path.
template <class Made, class Make>
Result<Made> first_free_name(std::string_view folder, const NameSource& names, int tries, std::string_view what,
                             Make make) {
    for (int attempt = 1; attempt <= tries; ++attempt) {
        auto name = names(attempt);
        if (!name) return name.error();
        auto made = make(join_path(folder, name.value()));
        if (made) return std::move(made).value();
        if (made.error().kind != ErrorKind::AlreadyExists) return made.error();
    }
    const std::string shown = folder.empty() ? std::string(".") : std::string(folder);
    return IoError::with_message(ErrorKind::AlreadyExists, "no new " + std::string(what) + " could be made in " + shown +
                                                               ": " + std::to_string(tries) +
                                                               " names in a row were taken");
}

}  // namespace

NameSource random_names(std::string prefix, std::string suffix) {
    return [prefix = std::move(prefix), suffix = std::move(suffix)](int) -> Result<std::string> {
        auto drawn = draw_random_name();
        if (!drawn) return drawn.error();
        return prefix + drawn.value() + suffix;
    };
}

Result<NewFile> create_unique_file(std::string_view folder, const NameSource& names, int tries, Access access) {
    return first_free_name<NewFile>(folder, names, tries, "file", [access](const std::string& path) -> Result<NewFile> {
        auto file = create_new_file(path, access);
        if (!file) return file.error();
        return NewFile{path, std::move(file).value()};
    });
}

Result<EntryGate::Pass> OwnFolder::pass() const {
    if (!gate_) return EntryGate::Pass();
    auto pass = gate_->enter();
    if (!pass) return IoError::with_message(ErrorKind::Interrupted, "the folder is being removed");
    return std::move(*pass);
}

Result<OwnFolder> create_unique_dir(std::string_view folder, const NameSource& names, int tries, Access access) {
    return first_free_name<OwnFolder>(folder, names, tries, "folder",
                                      [access](const std::string& path) { return OwnFolder::create(path, access); });
}

}  // namespace caserun::platform
