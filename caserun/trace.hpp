// A scoped trace: while it lives, every failure on its thread (a failed check, fail()) ends with a
// line naming the trace's place and text. Helpers use it to say where they were called from:
//
//   void check_reply(const Reply& reply, std::source_location where = std::source_location::current()) {
//       const caserun::Trace trace("checking the reply", where);  // "  trace: cases.cpp:40:5: checking the reply"
//       CASERUN_CHECK_EQ(reply.code, 0);
//   }
#pragma once

#include <source_location>
#include <string>

namespace caserun {

// Lives on the stack of the thread it traces, and must end there, innermost first (it cannot be
// copied or moved). The text is copied.
class Trace {
public:
    explicit Trace(std::string text, std::source_location where = std::source_location::current());
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

private:
    friend std::string traced(std::string message);
    std::string text_;
    std::string location_;
    const Trace* outer_;
};

// The message followed by one line for each trace alive on the calling thread, innermost first:
// "\n  trace: <file:line:col>: <text>". The message alone when there is none.
std::string traced(std::string message);

}  // namespace caserun

// A trace at this place for the rest of the enclosing scope: CASERUN_TRACE("reading " + path);
#define CASERUN_TRACE(...) const ::caserun::Trace CASERUN_TRACE_NAME_(__COUNTER__)(__VA_ARGS__)
#define CASERUN_TRACE_NAME_(counter) CASERUN_TRACE_JOIN_(caserun_trace_, counter)
#define CASERUN_TRACE_JOIN_(a, b) a##b
