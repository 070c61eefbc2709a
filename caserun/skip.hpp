// Skipping a case at run time: caserun::skip("reason") ends the case as ignored.
#pragma once

#include <string>

namespace caserun {

// What skip() throws. Deliberately not a std::exception, so that a case's own
// catch (const std::exception&) never swallows it.
struct CaseSkipped {
    std::string reason;
};

// Ends the calling case at once as ignored, with `reason` shown where an ignored case's reason is
// ("ignored, <reason>"; none when empty). Call it on the case's own thread, from its body or from
// anything the body calls (a fixture's constructor included); the fixture is destroyed as on any
// other ending. A case whose non-fatal checks (CASERUN_EXPECT...) failed before it skips fails
// with them instead.
[[noreturn]] void skip(std::string reason = {});

}  // namespace caserun
