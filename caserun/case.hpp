// Case descriptors, case kinds and the wrapper that turns a case body into a case function.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace caserun {

enum class CaseKind { unit, integration, doc_example, unknown };

// Whether a case passes by ending abnormally: never (none), with any failure, or with a failure
// whose text contains `text`.
struct ExpectedFailure {
    enum class Mode { none, any, containing };
    Mode mode = Mode::none;
    std::string text;
};

// The static description of one case. At run time the runner only ever clears `ignore` on its
// own copy.
struct CaseDescriptor {
    std::string name;
    bool ignore = false;
    std::optional<std::string> ignore_message;
    std::string source_path;  // relative to the project root, with the platform's separator
    std::uint64_t start_line = 0;
    std::uint64_t start_col = 0;
    std::uint64_t end_line = 0;
    std::uint64_t end_col = 0;
    ExpectedFailure expected_failure;
    bool compile_fail = false;
    bool compile_only = false;
    CaseKind kind = CaseKind::unknown;
    // Words that group cases (caserun::tags): CTest labels through caserun_discover_tests.
    std::vector<std::string> tags;
};

// A runnable case: returns nothing for success, or a failure text (which counts as an abnormal
// ending with that text). A failing case usually does not return at all: it calls fail().
using CaseFunction = std::function<std::optional<std::string>()>;

// The timing object a benchmark function receives; iter() runs the measured closure.
class Bencher {
public:
    // Runs the closure repeatedly and keeps the mean time of one run.
    void iter(const std::function<void()>& body);
    // Nanoseconds per iteration of the last iter(), 0 before any.
    double ns_per_iter() const { return ns_per_iter_; }
    // When false (a benchmark run as a plain case), iter() runs the closure once.
    bool measure = true;

private:
    double ns_per_iter_ = 0;
};
using BenchFunction = std::function<void(Bencher&)>;

// One entry of a case table.
struct CaseEntry {
    CaseDescriptor desc;
    std::variant<CaseFunction, BenchFunction> function;
};

// The wrapper of a case body (its termination-value rule): a body returning void gives success;
// a body returning an int status gives success for 0 and otherwise the failure text
// "the test returned a termination value with a non-zero status code ({code}) which indicates a
// failure". A body that ends abnormally does not return; the ending travels to the runner.
template <class Body>
CaseFunction wrap_case(Body body) {
    return [body]() -> std::optional<std::string> {
        if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
            body();
            return std::nullopt;
        } else {
            const auto code = static_cast<long long>(body());
            if (code == 0) return std::nullopt;
            return "the test returned a termination value with a non-zero status code (" + std::to_string(code) +
                   ") which indicates a failure";
        }
    };
}

// A table entry for a case declared at `where` (the call site, with the name given as a string
// literal right after the opening parenthesis): source_path is the declaring file as recorded by
// the build, with the platform's separator; start is the line and column of the name, end the
// same line and the column just after it.
CaseEntry declare_case(std::string name, CaseKind kind, CaseFunction function,
                       std::source_location where = std::source_location::current());

}  // namespace caserun
