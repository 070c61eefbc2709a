// The JUnit document beside the console report: a run's junit report also written to a file.
#include "runner/report/junit_file.hpp"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/files/files.hpp"
#include "platform/files/safe_create.hpp"
#include "platform/process/undo.hpp"
#include "platform/error/io_error.hpp"
#include "runner/report/junit_report.hpp"

namespace runner {
namespace {

class FileOutput final : public ReportOutput {
public:
    explicit FileOutput(platform::OutputFile file) : file_(std::move(file)) {}
    platform::Result<void> write(std::string_view text) override { return file_.write_all(text); }
    platform::Result<void> flush() override { return {}; }

private:
    platform::OutputFile file_;
};

platform::IoError naming(const std::string& path, const platform::IoError& error) {
    return platform::IoError::with_message(error.kind,
                                           "cannot write the JUnit file " + path + ": " + platform::display_string(error));
}

class JunitFileReport final : public ReportWriter {
public:
    JunitFileReport(std::unique_ptr<ReportWriter> console, std::string path, std::string temp,
                    platform::UndoStep removal, platform::OutputFile file, bool show_output)
        : console_(std::move(console)), path_(std::move(path)), temp_(std::move(temp)), removal_(std::move(removal)),
          junit_(std::make_unique<JunitReport>(std::make_unique<FileOutput>(std::move(file)), show_output)) {}

    ~JunitFileReport() override {
        if (!junit_) return;
        junit_.reset();  // closes the file first: Windows removes no open file
        removal_.run();
    }

    platform::Result<void> begin_listing() override { return console_->begin_listing(); }
    platform::Result<void> list_case(const CaseDescriptor& desc, std::string_view kind_word) override {
        return console_->list_case(desc, kind_word);
    }
    platform::Result<void> end_listing(const ListTally& tally) override { return console_->end_listing(tally); }

    platform::Result<void> begin_run(std::size_t count, std::optional<std::uint64_t> seed) override {
        if (auto written = console_->begin_run(count, seed); !written) return written;
        return file_result(junit_->begin_run(count, seed));
    }
    platform::Result<void> case_started(const CaseDescriptor& desc) override {
        if (auto written = console_->case_started(desc); !written) return written;
        return file_result(junit_->case_started(desc));
    }
    platform::Result<void> case_slow(const CaseDescriptor& desc, std::chrono::nanoseconds after) override {
        if (auto written = console_->case_slow(desc, after); !written) return written;
        return file_result(junit_->case_slow(desc, after));
    }
    platform::Result<void> case_finished(const CompletedCase& completed) override {
        if (auto written = console_->case_finished(completed); !written) return written;
        return file_result(junit_->case_finished(completed));
    }

    // The file goes into place first, so that a console that can no longer be written loses no
    // document.
    platform::Result<bool> end_run(const RunTally& tally) override {
        if (auto ended = junit_->end_run(tally); !ended) return naming(path_, ended.error());
        junit_.reset();
        if (auto renamed = platform::rename_file(temp_, path_); !renamed) {
            removal_.run();
            return naming(path_, renamed.error());
        }
        removal_.dismiss();
        return console_->end_run(tally);
    }

private:
    platform::Result<void> file_result(platform::Result<void> result) const {
        if (!result) return naming(path_, result.error());
        return result;
    }

    std::unique_ptr<ReportWriter> console_;
    std::string path_;
    std::string temp_;
    platform::UndoStep removal_;  // removes the temporary file: on an interrupt, or when the run failed
    std::unique_ptr<JunitReport> junit_;  // reset once the run has ended
};

}  // namespace

platform::Result<std::unique_ptr<ReportWriter>> with_junit_file(std::unique_ptr<ReportWriter> console,
                                                                const std::string& path, bool show_output) {
    // Beside the path, so that the rename stays on one file system. The name is drawn at random
    // and made exclusively: whoever else can write the folder can neither foresee it nor have a
    // link, file or FIFO waiting there (the creation never opens what is there, nor blocks).
    auto slot = platform::reserve_undo();
    if (!slot) return naming(path, platform::IoError::with_message(platform::ErrorKind::Interrupted, "the run is being interrupted"));
    auto made = platform::create_unique_file(platform::parent_path(path), platform::file_name(path) + ".", ".tmp");
    if (!made) return naming(path, made.error());
    std::string temp = std::move(made.value().path);
    auto removal = slot->commit([temp] { (void)platform::remove_file(temp); });
    return std::unique_ptr<ReportWriter>(std::make_unique<JunitFileReport>(
        std::move(console), path, std::move(temp), std::move(removal), std::move(made.value().file), show_output));
}

}  // namespace runner
