// The isolated home: a fresh, uniquely named, owner-only directory under the temporary directory.
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <random>
#include <string_view>
#include <vector>

#include "suite/fixture.hpp"
#include "platform/console.hpp"
#include "platform/debug_text.hpp"
#include "platform/files.hpp"
#include "platform/interrupt.hpp"
#include "platform/random.hpp"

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
    if (!platform::fill_secure_random(bytes)) return;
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
platform::IoError path_error(const std::string& path, const platform::IoError& error) {
    return platform::IoError::custom(
        error.kind, "PathError { path: " + platform::debug_quote(path) + ", err: " + platform::debug_string(error) + " }");
}

// A home that cannot be removed completely is no failure of the case, but it is never left in
// silence: one line on the process's standard error, past any capture, names what stayed.
void remove_home(const std::string& path) {
    if (auto failure = platform::remove_dir_all(path)) {
        (void)platform::write_stderr("warning: could not remove " + failure->path + ": " +
                                     platform::display_string(failure->error) + "\n");
    }
}

// Every home that exists, for an interrupt to remove. A home is made and removed under the lock,
// which the interrupt's clean-up takes and keeps: a case thread then neither removes a home at the
// same moment nor makes a new one. Never destroyed: an interrupt may come while the process is
// already ending.
struct LiveHomes {
    std::mutex mutex;
    std::vector<std::string> paths;
};
LiveHomes& live_homes() {
    static auto* homes = [] {
        auto* made = new LiveHomes;
        platform::on_interrupt([made] {
            made->mutex.lock();  // kept until the process ends
            for (const std::string& path : made->paths) remove_home(path);
            made->paths.clear();
        });
        return made;
    }();
    return *homes;
}

void remove_live_home(const std::string& path) {
    LiveHomes& homes = live_homes();
    std::lock_guard lock(homes.mutex);
    remove_home(path);
    std::erase(homes.paths, path);
}

}  // namespace

platform::Result<IsolatedHome> IsolatedHome::create() {
    std::string base = platform::temp_dir();
    if (!platform::is_absolute_path(base)) {
        auto cwd = platform::current_dir();
        if (!cwd) return cwd.error();
        base = platform::join_path(cwd.value(), base);
    }

    std::mt19937_64 generator{thread_generator()()};
    LiveHomes& homes = live_homes();
    std::lock_guard lock(homes.mutex);
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        if (attempt == kReseedBeforeAttempt) reseed_from_secure_source(generator);
        std::string path = platform::join_path(base, draw_name(generator));
        auto made = platform::create_dir(path, /*owner_only=*/true);
        if (made) {
            homes.paths.push_back(path);
            return IsolatedHome(std::move(path));
        }
        if (made.error().kind != platform::ErrorKind::AlreadyExists) return path_error(path, made.error());
    }
    return path_error(base, platform::IoError::with_message(platform::ErrorKind::AlreadyExists,
                                                            "too many temporary files exist"));
}

IsolatedHome::IsolatedHome(IsolatedHome&& other) noexcept : path_(std::exchange(other.path_, {})) {}

IsolatedHome& IsolatedHome::operator=(IsolatedHome&& other) noexcept {
    if (this != &other) {
        if (!path_.empty()) remove_live_home(path_);
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

IsolatedHome::~IsolatedHome() {
    if (!path_.empty()) remove_live_home(path_);
}

}  // namespace suite
