// Skipping a case at run time: caserun::skip("reason") ends the case as ignored.
#pragma once

#include <string>

namespace caserun {

// Marks its thread as skipping while it lives: the objects a skip's unwinding destroys can tell
// it from a failure's (skipping()). Copies count as well, so the mark lasts as long as any copy.
class SkipMark {
public:
    SkipMark() noexcept;
    SkipMark(const SkipMark&) noexcept;
    SkipMark& operator=(const SkipMark&) = default;
    ~SkipMark();
};

// What skip() throws. Deliberately not a std::exception, so that a case's own
// catch (const std::exception&) never swallows it.
struct CaseSkipped {
    std::string reason;
    SkipMark mark;
};

// True while what skip() threw exists on the calling thread: from the skip until the runner has
// taken it in.
bool skipping();

// Ends the calling case at once as ignored, with `reason` shown where an ignored case's reason is
// ("ignored, <reason>"; none when empty). Call it on the case's own thread, from its body or from
// anything the body calls (a fixture's constructor included); the fixture is destroyed as on any
// other ending. A case whose non-fatal checks (CASERUN_EXPECT...) failed before it skips fails
// with them instead.
[[noreturn]] void skip(std::string reason = {});

}  // namespace caserun
