// What a check does when it runs: its failure message and report, and tables of them compared
// with a golden file under tests/golden/checks.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "caserun/capture.hpp"
#include "caserun/failure.hpp"
#include "tests/support/golden_file.hpp"

namespace check_failure {

struct Failure {
    std::string message;  // empty when the check passed
    std::string report;
};

// Runs `body` with a capture target, so the failure report is kept rather than printed.
template <class Body>
Failure failure_of(Body body) {
    auto buffer = std::make_shared<caserun::CaptureBuffer>();
    caserun::set_current_capture(buffer);
    Failure result;
    try {
        body();
    } catch (const caserun::CaseFailure& failure) {
        result.message = failure.message;
    }
    caserun::set_current_capture(nullptr);
    result.report = buffer->contents();
    return result;
}

using Row = std::pair<std::string, std::function<void()>>;

// Each row's message under its name, as one golden file holds them.
inline std::string messages_of(const std::vector<Row>& rows) {
    std::string text;
    for (const auto& [name, body] : rows) text += "==== " + name + "\n" + failure_of(body).message + "\n";
    return text;
}

inline void expect_golden(const std::string& file, const std::vector<Row>& rows) {
    golden::expect_file(std::filesystem::path(GOLDEN_DIR) / "checks" / file, messages_of(rows));
}

}  // namespace check_failure
