// The isolated home: a fresh, uniquely named, owner-only directory under the temporary directory
// (TEST_TMPDIR when set).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string_view>

#include "suite/fixture.hpp"
#include "caserun/platform/console/console.hpp"
#include "caserun/platform/text/debug_text.hpp"
#include "caserun/platform/files/entry_gate.hpp"
#include "caserun/platform/files/files.hpp"
#include "caserun/platform/files/safe_create.hpp"
#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/system/random.hpp"

namespace suite {

namespace {

namespace platform = caserun::platform;

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kNameChars = 6;
constexpr int kMaxAttempts = 65536;
constexpr int kReseedBeforeAttempt = 4;

// A seed from the secure source, when it answers.
std::optional<std::uint64_t> secure_seed() {
    std::array<std::byte, sizeof(std::uint64_t)> bytes{};
    if (!platform::fill_secure_random(bytes)) return std::nullopt;
    std::uint64_t seed = 0;
    for (std::byte b : bytes) seed = (seed << 8) | static_cast<std::uint64_t>(b);
    return seed;
}

// Seeded from the secure source (one system call), else from std::random_device. Not from
// std::random_device first: making one asks the processor for its random instructions, which a
// virtual machine answers slowly, and every case's thread makes its own generator.
std::mt19937_64& thread_generator() {
    thread_local std::mt19937_64 generator{[] {
        if (const auto seed = secure_seed()) return *seed;
        return static_cast<std::uint64_t>(std::random_device{}());
    }()};
    return generator;
}

// Reseeds from the secure source; when it does not answer, the old sequence goes on.
void reseed_from_secure_source(std::mt19937_64& generator) {
    if (const auto seed = secure_seed()) generator.seed(*seed);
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

platform::IoError interrupted() {
    return platform::IoError::with_message(platform::ErrorKind::Interrupted, "the run is being interrupted");
}

// A home that cannot be removed completely is no failure of the case, but it is never left in
// silence: one line on the process's standard error, past any capture, names what stayed. The
// gate is closed first, so that nothing the case still makes in the home comes after the removal.
void remove_home(const std::string& path, platform::EntryGate& gate) {
    gate.close();
    if (auto failure = platform::remove_dir_all(path)) {
        (void)platform::write_stderr("warning: could not remove " + failure->path + ": " +
                                     platform::display_string(failure->error) + "\n");
    }
}

}  // namespace

platform::NameSource home_names() {
    // Set up for this one creation from the thread's generator.
    auto generator = std::make_shared<std::mt19937_64>(thread_generator()());
    return [generator](int attempt) -> platform::Result<std::string> {
        if (attempt == kReseedBeforeAttempt) reseed_from_secure_source(*generator);
        return draw_name(*generator);
    };
}

platform::Result<IsolatedHome> IsolatedHome::create(const platform::NameSource& names) {
    // Under a test environment that gives each test a private scratch folder, homes go there.
    std::string base = platform::get_env("TEST_TMPDIR").value_or("");
    if (base.empty()) base = platform::temp_dir();
    if (!platform::is_absolute_path(base)) {
        auto cwd = platform::current_dir();
        if (!cwd) return cwd.error();
        base = platform::join_path(cwd.value(), base);
    }

    std::string attempted;  // the path of the latest attempt, which its error names
    const platform::NameSource named = [&](int attempt) {
        auto name = names(attempt);
        if (name) attempted = platform::join_path(base, name.value());
        return name;
    };
    // Everything the removal needs is there before the home is, so that nothing can fail between.
    auto gate = std::make_shared<platform::EntryGate>();
    // Taken before the first attempt: an interrupt either waits for the making and removes the
    // home, or has begun already and nothing is made.
    auto slot = platform::reserve_undo();
    if (!slot) return path_error(base, interrupted());
    auto made = platform::create_unique_dir(base, named, kMaxAttempts, platform::Access::OwnerOnly);
    if (!made) {
        // A clash on every attempt is the one AlreadyExists that comes back.
        if (made.error().kind == platform::ErrorKind::AlreadyExists) {
            return path_error(base, platform::IoError::with_message(platform::ErrorKind::AlreadyExists,
                                                                    "too many temporary files exist"));
        }
        return path_error(attempted, made.error());
    }
    std::string path = made.value().path();
    made.value() = platform::OwnFolder();  // the home is filled by path: its folder is not held
    auto removal = slot->commit([path, gate] { remove_home(path, *gate); });
    return IsolatedHome(std::move(path), std::move(gate), std::move(removal));
}

bool IsolatedHome::fill(const std::function<void()>& make) {
    const auto pass = gate_->enter();
    if (!pass) return false;
    make();
    return true;
}

}  // namespace suite
