// The ground a case stands on: the environment lock, the isolated home, the ZAV_HOME guard and
// the live-instance files.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "caserun/platform/error/result.hpp"
#include "caserun/platform/files/entry_gate.hpp"
#include "caserun/platform/files/safe_create.hpp"
#include "caserun/platform/cleanup/undo.hpp"

namespace suite {

// The one lock that lets only one case body run at a time. A case that fails still releases it,
// and the next case takes it like any other.
extern std::mutex ENV_LOCK;

// The names a home tries: ".tmp" + six characters drawn uniformly from [A-Za-z0-9], from a
// generator set up for this one creation from the thread's own and reseeded once from the
// system's secure random source just before the fourth attempt.
caserun::platform::NameSource home_names();

// A freshly created, uniquely named, owner-only directory in the temporary directory, or in
// TEST_TMPDIR when that is set and not empty. Move-only; removing it with everything in it on
// destruction. What cannot be removed leaves the case's outcome alone but is named in one
// warning line on standard error: "warning: could not remove <path>: <error>". An interrupt of
// the run removes every home still there (caserun/platform/cleanup/undo.hpp); once its clean-up
// has begun, no home is made (Interrupted).
class IsolatedHome {
public:
    // Creates the directory under the first of up to 65536 names not taken. Errors keep the kind
    // of the underlying error and carry the path attempted; when every name was taken, the error
    // is AlreadyExists, "too many temporary files exist", with the base directory's path.
    static caserun::platform::Result<IsolatedHome> create(const caserun::platform::NameSource& names = home_names());

    // Absolute, with no separator at the end.
    const std::string& path() const { return path_; }

    // Runs `make`, which makes files in the home (and must not wait long), so that the home's
    // removal never runs meanwhile: a removal that begins waits for it, then takes the home with
    // all it made. False, and nothing run, once the removal has begun (on an interrupt).
    bool fill(const std::function<void()>& make);

private:
    IsolatedHome(std::string path, std::shared_ptr<caserun::platform::EntryGate> gate,
                 caserun::platform::UndoStep removal)
        : path_(std::move(path)), gate_(std::move(gate)), removal_(std::move(removal)) {}
    std::string path_;
    std::shared_ptr<caserun::platform::EntryGate> gate_;  // closed when the removal begins
    caserun::platform::UndoStep removal_;  // removes the home: on destruction, or on an interrupt
};

// Points the suite's own ZAV_HOME at a path for its lifetime, then restores the exact previous
// value (bytes), or removes the variable when it was absent. An interrupt of the run restores the
// value from before the oldest guard still alive; once its clean-up has begun, a new guard ends
// the case instead of changing the variable.
class ScopedEnvVar {
public:
    explicit ScopedEnvVar(std::string_view path);
    ScopedEnvVar(const ScopedEnvVar&) = delete;
    ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;
    ~ScopedEnvVar() noexcept(false);

private:
    std::optional<std::string> previous_;
    caserun::platform::UndoStep restore_;
};

// Registers a live instance inside the home: <home>/vornery/<instance_id>/ready (empty) and
// info.json (the instance descriptor, compact JSON). Ends the case on failure. A case calls it
// through IsolatedHome::fill, so that an interrupt never removes the home halfway through.
void write_live_instance(std::string_view home, std::string_view instance_id, std::string_view session_id);

// The exact bytes of info.json for the given ids and process id.
std::string instance_descriptor(std::string_view instance_id, std::string_view session_id, std::uint32_t pid,
                                std::uint32_t parent_pid);

}  // namespace suite
