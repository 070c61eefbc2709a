// The isolated home: a fresh, uniquely named, owner-only directory under the temporary directory
// (TEST_TMPDIR when set).
#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string_view>

#include "suite/fixture.hpp"
#include "caserun/platform/console/console.hpp"
#include "caserun/platform/text/debug_text.hpp"
#include "caserun/platform/files/files.hpp"
#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/system/random.hpp"

namespace suite {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kNameChars = 6;
constexpr int kMaxAttempts = 65536;
constexpr int kReseedBeforeAttempt = 4;

std::mt19937_64& thread_generator() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return generator;
}

// Reseeds from the secure source; when it does not answer, the old sequence goes on.
void reseed_from_secure_source(std::mt19937_64& generator) {
    std::array<std::byte, sizeof(std::uint64_t)> bytes{};
    if (!caserun::platform::fill_secure_random(bytes)) return;
    std::uint64_t seed = 0;
    for (std::byte b : bytes) seed = (seed << 8) | static_cast<std::uint64_t>(b);
    generator.seed(seed);
}

std::string draw_name(std::mt19937_64& generator) {
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string name = ".tmp";
    for (std::size_t i = 0; i < kNameChars; ++i) name += kAlphabet[pick(generator)];
    return name;
}

// The error of an attempt: the underlying kind, wrapping the path and the underlying error.
caserun::platform::IoError path_error(const std::string& path, const caserun::platform::IoError& error) {
    return caserun::platform::IoError::custom(
        error.kind, "PathError { path: " + caserun::platform::debug_quote(path) + ", err: " + caserun::platform::debug_string(error) + " }");
}

caserun::platform::IoError interrupted() {
    return caserun::platform::IoError::with_message(caserun::platform::ErrorKind::Interrupted, "the run is being interrupted");
}

// A home that cannot be removed completely is no failure of the case, but it is never left in
// silence: one line on the process's standard error, past any capture, names what stayed.
void remove_home(const std::string& path) {
    if (auto failure = caserun::platform::remove_dir_all(path)) {
        (void)caserun::platform::write_stderr("warning: could not remove " + failure->path + ": " +
                                     caserun::platform::display_string(failure->error) + "\n");
    }
}

}  // namespace

caserun::platform::Result<IsolatedHome> IsolatedHome::create() {
    // Under a test environment that gives each test a private scratch folder, homes go there.
    std::string base = caserun::platform::get_env("TEST_TMPDIR").value_or("");
    if (base.empty()) base = caserun::platform::temp_dir();
    if (!caserun::platform::is_absolute_path(base)) {
        auto cwd = caserun::platform::current_dir();
        if (!cwd) return cwd.error();
        base = caserun::platform::join_path(cwd.value(), base);
    }

    std::mt19937_64 generator{thread_generator()()};
    // Taken before the first attempt: an interrupt either waits for the making and removes the
    // home, or has begun already and nothing is made.
    auto slot = caserun::platform::reserve_undo();
    if (!slot) return path_error(base, interrupted());
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        if (attempt == kReseedBeforeAttempt) reseed_from_secure_source(generator);
        std::string path = caserun::platform::join_path(base, draw_name(generator));
        auto made = caserun::platform::create_dir(path, /*owner_only=*/true);
        if (made) {
            auto removal = slot->commit([path] { remove_home(path); });
            return IsolatedHome(std::move(path), std::move(removal));
        }
        if (made.error().kind != caserun::platform::ErrorKind::AlreadyExists) return path_error(path, made.error());
    }
    return path_error(base, caserun::platform::IoError::with_message(caserun::platform::ErrorKind::AlreadyExists,
                                                            "too many temporary files exist"));
}

}  // namespace suite
