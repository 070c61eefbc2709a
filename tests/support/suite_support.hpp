// Shared helpers of the suite tests: environment overrides, a private temporary directory, and
// running a body to collect the message it failed with.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/files/files.hpp"
#include "caserun/platform/error/io_error.hpp"
#include "caserun/capture.hpp"
#include "caserun/failure.hpp"

namespace suite_test {

inline std::string test_program(const std::string& name) {
    return std::string(TEST_PROGRAM_DIR) + "/" + name + EXE_SUFFIX;
}

// Sets (or, with nothing, removes) one variable of the test process and puts it back afterwards.
class EnvOverride {
public:
    EnvOverride(std::string name, std::optional<std::string> value) : name_(std::move(name)), old_(caserun::platform::get_env(name_)) {
        EXPECT_TRUE(value ? caserun::platform::set_env(name_, *value).ok() : caserun::platform::remove_env(name_).ok());
    }
    ~EnvOverride() { (void)(old_ ? caserun::platform::set_env(name_, *old_) : caserun::platform::remove_env(name_)); }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A value that is not valid Unicode text: bytes that are not UTF-8 on POSIX; on Windows, whose
// strings are wide and held as WTF-8, an unpaired surrogate.
#ifdef _WIN32
inline const std::string kNotUnicode = "\xED\xA0\x80";
#else
inline const std::string kNotUnicode = "\xFF";
#endif

// How the system refuses to start a file that is no program: on POSIX the file is not executable,
// on Windows it is no valid program (ERROR_BAD_EXE_FORMAT).
struct StartRefusal {
    int code;
    caserun::platform::ErrorKind kind;
};
#ifdef _WIN32
inline const StartRefusal kNotAProgram{193, caserun::platform::ErrorKind::Uncategorized};
#else
inline const StartRefusal kNotAProgram{13, caserun::platform::ErrorKind::PermissionDenied};
#endif

// The variables the system's temporary folder is read from: Windows takes TMP, then TEMP.
#ifdef _WIN32
inline const char* const kTempVariables[] = {"TMP", "TEMP"};
#else
inline const char* const kTempVariables[] = {"TMPDIR"};
#endif

// Points the system's temporary folder at another path while the object lives.
class TempDirOverride {
public:
    explicit TempDirOverride(const std::string& path) {
        for (const char* name : kTempVariables) overrides_.push_back(std::make_unique<EnvOverride>(name, path));
    }

private:
    std::vector<std::unique_ptr<EnvOverride>> overrides_;
};

// A fresh directory that the system's temporary folder points at while the object lives.
class PrivateTmp {
public:
    PrivateTmp()
        : path_(make()), tmpdir_(path_.string()) {}
    ~PrivateTmp() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) names.insert(entry.path().filename().string());
        return names;
    }

private:
    static std::filesystem::path make() {
        static int counter = 0;
        auto path = std::filesystem::temp_directory_path() /
                    ("suite-test-" + std::to_string(caserun::platform::process_id()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(path);
        return path;
    }
    std::filesystem::path path_;
    TempDirOverride tmpdir_;
};

// Runs a case body with its failure report captured; the failure message, or nothing on success.
inline std::optional<std::string> failure_of(const std::function<void()>& body, std::string* report = nullptr) {
    auto capture = std::make_shared<caserun::CaptureBuffer>();
    auto previous = caserun::current_capture();
    caserun::set_current_capture(capture);
    std::optional<std::string> message;
    try {
        body();
    } catch (const caserun::CaseFailure& failure) {
        message = failure.message;
    }
    caserun::set_current_capture(previous);
    if (report) *report = capture->contents();
    return message;
}

}  // namespace suite_test
