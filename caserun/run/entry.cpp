// The runner's entry: parse, then exactly one of help, error, listing or run; then the exit.
#include "caserun/main.hpp"

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "caserun/platform/system/arguments.hpp"
#include "caserun/platform/console/console.hpp"
#include "caserun/platform/text/debug_text.hpp"
#include "caserun/platform/files/files.hpp"
#include "caserun/platform/cleanup/crash.hpp"
#include "caserun/platform/cleanup/interrupt.hpp"
#include "caserun/platform/text/text.hpp"
#include "caserun/capture.hpp"
#include "caserun/failure_exit.hpp"
#include "caserun/run/report_fan_out.hpp"
#include "caserun/failure_report.hpp"
#include "caserun/run/case_process.hpp"
#include "caserun/run/options.hpp"
#include "caserun/run/report/report_factory.hpp"
#include "caserun/run/report/writers/junit_file.hpp"
#include "caserun/run/run.hpp"
#include "caserun/run/runner_error.hpp"
#include "caserun/run/selection.hpp"
#include "caserun/settings.hpp"

namespace caserun {
namespace {

// Where an ending caught outside fail() happened is not known.
constexpr std::string_view kUnknownLocation = "<unknown>";

// The failure-report hook of an uncatchable failure: the ending thread's captured output goes to
// standard output first, then the failure report to standard error, and the process ends.
[[noreturn]] void on_terminate() {
    if (auto captured = current_capture()) {
        set_current_capture(nullptr);
        (void)platform::write_stdout(captured->take());
    }
    std::string message = "terminate called without an active exception";
    if (const auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const CaseFailure& failure) {
            message = failure.message;
        } catch (const std::exception& error) {
            message = error.what();
        } catch (...) {
            message = kNonTextPayload;
        }
    }
    write_failure_report(message, kUnknownLocation);
    // Other threads may still be running: no static destructors, and of the clean-up only what a
    // crash undoes too (the JUnit file's temporary file).
    platform::remove_crash_files();
    std::_Exit(kFailureExitStatus);
}

void write_io_error(const platform::IoError& error) {
    // A report file refused because an interrupt's clean-up has begun is the interrupt's doing,
    // not an error of the run: the interrupt ends the process, and nothing is said.
    platform::wait_if_interrupted();
    (void)platform::write_stderr("error: io error when listing tests: " + platform::debug_string(error) + "\n");
}

// How the flow ends: whether it passed (help and a listing pass), or an error of the runner's own,
// which the entry shows.
using FlowEnd = std::variant<bool, RunnerError>;

// The top-level flow.
FlowEnd run_flow(int argc, char** argv, const std::vector<CaseEntry>& table) {
    const auto args = platform::process_arguments(argc, argv);
    for (const std::string& arg : args) {
        if (!platform::is_valid_utf8(arg))
            return abnormal_end("command-line argument is not valid Unicode: " + platform::debug_quote(arg));
    }

    const SettingReader settings = process_settings();
    auto outcome =
        parse_options(args, settings, [](std::string_view text) { (void)platform::write_stdout(text); },
                      [](std::string_view text) { (void)platform::write_stderr(text); });
    if (std::holds_alternative<HelpShown>(outcome)) return true;
    if (auto* error = std::get_if<RunnerError>(&outcome)) return std::move(*error);
    TestOptions options = std::get<TestOptions>(std::move(outcome));

    // A JUnit path that can never be a file stops a run before anything is made, as a folder
    // setting that cannot be used does; a listing writes no file.
    if (options.junit_file && !options.list) {
        if (auto problem = junit_file_problem(*options.junit_file, options.junit_file_setting))
            return error_line(std::move(*problem));
    }

    // The protocol's sign that this executable shards; an empty file is all it asks for.
    if (options.shard_status_file) {
        if (auto created = platform::create_marker_file(*options.shard_status_file); !created)
            return error_line("cannot create the shard status file " + *options.shard_status_file + ": " +
                              platform::debug_string(created.error()));
    }

    if (options.list) {
        auto files = open_report_files(options, true);
        if (!files) {
            write_io_error(files.error());
            return false;
        }
        ReportFanOut reports(make_stdout_report_writer(options, true, 1), std::move(files).value());
        if (auto listed = list_tests(options, table, reports); !listed) {
            write_io_error(listed.error());
            return false;
        }
        return true;
    }

    // Judged on the selection before sharding: a shard that got no case of a good selection passes.
    if (options.fail_on_empty) {
        TestOptions whole = options;
        whole.shard.reset();
        if (select_positions(table, whole).empty())
            return error_line("no test matches the filters and options given, and " + std::string(kFailOnEmptyVar) +
                              " asks for at least one");
    }

    if (auto error = apply_run_settings(settings, options)) return std::move(*error);
    const auto verdict = run_tests(options, table);
    if (!verdict) {
        write_io_error(verdict.error());
        return false;
    }
    return verdict.value();
}

// Shows an error of the runner's own on standard error.
void show(const RunnerError& error) {
    if (error.shown == RunnerError::Shown::as_failure_report) {
        write_failure_report(error.message, error.location);
    } else {
        (void)platform::write_stderr("error: " + error.message + "\n");
    }
}

}  // namespace

void run_case_table(int argc, char** argv, const std::vector<CaseEntry>& table) {
    // First, while this is the only thread: every thread started later inherits what it sets up.
    platform::install_interrupt_handling();
    platform::hold_closed_standard_streams();
    set_current_thread_name("main");
    install_output_routing();
    std::set_terminate(on_terminate);

    // Started by a run for one case (CASERUN_ISOLATION=process): that is all this process does.
    if (const auto token = process_settings()(kCaseProcessVar); token && !token->empty())
        serve_case_process(platform::process_arguments(argc, argv), table, *token);

    // The test-environment protocol's sign of a run that did not end normally: made before
    // anything else happens, removed only once the run came to its end by the flow (a verdict,
    // help, a listing, an error message). A crash, an abnormal ending of the runner or an
    // interrupt leaves it for the test environment to see.
    std::optional<std::string> premature_exit_file = process_settings()(kPrematureExitFileVar);
    if (premature_exit_file && premature_exit_file->empty()) premature_exit_file.reset();
    if (premature_exit_file) {
        if (auto created = platform::create_marker_file(*premature_exit_file); !created) {
            (void)platform::write_stderr("error: cannot create the premature exit file " + *premature_exit_file + ": " +
                                         platform::debug_string(created.error()) + "\n");
            std::exit(kFailureExitStatus);
        }
    }

    bool passed = false;
    bool ended_normally = false;
    try {
        const FlowEnd end = run_flow(argc, argv, table);
        if (const auto* error = std::get_if<RunnerError>(&end)) {
            show(*error);
            // An abnormal ending is no normal end of the flow, whoever found it.
            ended_normally = error->shown == RunnerError::Shown::as_error_line;
        } else {
            passed = std::get<bool>(end);
            ended_normally = true;
        }
    } catch (const CaseFailure&) {
        // fail() has written the failure report to standard error already (a worker thread that
        // cannot be started).
    } catch (const std::exception& error) {
        write_failure_report(error.what(), kUnknownLocation);
    } catch (...) {
        write_failure_report(kNonTextPayload, kUnknownLocation);
    }
    // A run cut short by an interrupt ends the interrupt's way, once its clean-up is done.
    platform::wait_if_interrupted();
    if (premature_exit_file && ended_normally) (void)platform::remove_file(*premature_exit_file);
    if (passed) return;
    // Every worker has been joined by now: the run waits for them on every way out.
    std::exit(kFailureExitStatus);
}

}  // namespace caserun
