// The terminal's foreground around a child's run, on Windows: nothing to watch, as a console's
// Ctrl-C reaches every process attached to it.
#include "caserun/platform/console/foreground.hpp"

#include <utility>

namespace caserun::platform {

ForegroundWatch ForegroundWatch::before_child() { return ForegroundWatch(); }

void ForegroundWatch::after_child(const ExitStatus&) {}

ForegroundWatch::ForegroundWatch(ForegroundWatch&& other) noexcept : terminal_(std::exchange(other.terminal_, -1)) {}

ForegroundWatch::~ForegroundWatch() = default;

}  // namespace caserun::platform
