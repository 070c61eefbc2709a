// The bare single-reader capture: runs the tool named by CASERUN_BIN_EXE_vorn with the plain
// helper and holds both outputs in memory. Prints nothing; exits 0 after reading FLOOD_STDOUT and
// FLOOD_STDERR bytes (beyond the reply line on standard output).
#include <cstdlib>
#include <string>

#include "bench/support/plain_run.hpp"

int main() {
    const char* vorn = std::getenv("CASERUN_BIN_EXE_vorn");
    const auto expected = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::strtoull(value, nullptr, 10) : 0;
    };
    const auto reply = bench::plain_run({vorn ? vorn : "vorn", "plugin-session-start"}, {},
                                        R"({"source":"startup","session_id":"00000000-0000-4000-8000-000000000000"})");
    const bool complete = reply.out.size() >= expected("FLOOD_STDOUT") && reply.err.size() == expected("FLOOD_STDERR");
    return reply.exit_code == 0 && complete ? 0 : 1;
}
