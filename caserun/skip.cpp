// Skipping a case at run time.
#include "caserun/skip.hpp"

#include <utility>

namespace caserun {

namespace {

thread_local int t_skips = 0;

}  // namespace

SkipMark::SkipMark() noexcept { ++t_skips; }

SkipMark::SkipMark(const SkipMark&) noexcept { ++t_skips; }

SkipMark::~SkipMark() { --t_skips; }

bool skipping() { return t_skips > 0; }

void skip(std::string reason) { throw CaseSkipped{std::move(reason), {}}; }

}  // namespace caserun
