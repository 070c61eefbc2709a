// The JUnit file: the run's document for CI tools, written beside whatever the console shows.
#include "caserun/run/report/writers/junit_file.hpp"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "caserun/platform/error/io_error.hpp"
#include "caserun/platform/files/files.hpp"
#include "caserun/platform/files/safe_create.hpp"
#include "caserun/platform/cleanup/crash.hpp"
#include "caserun/platform/files/scratch_file.hpp"
#include "caserun/platform/cleanup/undo.hpp"
#include "caserun/platform/system/host.hpp"

namespace caserun {
namespace {

platform::IoError naming(const std::string& path, const platform::IoError& error) {
    return platform::IoError::with_message(error.kind,
                                           "cannot write the JUnit file " + path + ": " + platform::display_string(error));
}

// The temporary file the document is written into, and the undo step that removes it.
struct TempFile {
    std::string path;
    platform::OutputFile file;
    platform::UndoStep removal;  // on an interrupt, or when the run failed
};

// Beside `path`, so that the rename stays on one file system. The name is drawn at random and made
// exclusively: whoever else can write the folder can neither foresee it nor have a link, file or
// FIFO waiting there (the creation never opens what is there, nor blocks).
platform::Result<TempFile> create_temp_file(const std::string& path) {
    auto slot = platform::reserve_undo();
    if (!slot) return platform::IoError::with_message(platform::ErrorKind::Interrupted, "the run is being interrupted");
    // The user's umask decides who may read it, as for any file the user asks for.
    auto made = platform::create_unique_file(platform::parent_path(path),
                                             platform::random_names(platform::file_name(path) + ".", ".tmp"),
                                             platform::kRandomNameTries, platform::Access::UserDefault);
    if (!made) return made.error();
    std::string temp = std::move(made.value().path);
    auto removal = platform::commit_temp_file_removal(*slot, temp);
    return TempFile{std::move(temp), std::move(made.value().file), std::move(removal)};
}

// Where a testcase element stands in the scratch file.
struct WrittenCase {
    std::size_t id;
    std::uint64_t offset;
    std::uint64_t size;
};

class JunitFileReport final : public ReportWriter {
public:
    JunitFileReport(std::string path, TempFile temp, platform::ScratchFile scratch, JunitSuiteInfo suite,
                    bool show_output)
        : path_(std::move(path)),
          temp_(std::move(temp)),
          scratch_(std::move(scratch)),
          suite_(std::move(suite)),
          show_output_(show_output) {}

    ~JunitFileReport() override {
        if (!temp_.removal) return;
        temp_.file = platform::OutputFile();  // closed first: Windows removes no open file
        temp_.removal.run();
    }

    platform::Result<void> begin_run(std::size_t, std::optional<std::uint64_t>) override { return {}; }

    platform::Result<void> case_finished(const CompletedCase& completed) override {
        const std::uint64_t offset = written_size();
        platform::Result<void> written;
        write_junit_testcase(completed, show_output_, [&](std::string_view piece) {
            if (written) written = keep(piece);
        });
        if (!written) return naming(path_, written.error());
        cases_.push_back({completed.id, offset, written_size() - offset});
        counts_.count(completed);
        return {};
    }

    platform::Result<bool> end_run(const RunTally& tally) override {
        auto written = write_document(tally);
        temp_.file = platform::OutputFile();
        if (!written) {
            temp_.removal.run();
            return naming(path_, written.error());
        }
        // Put in place as the undo step's own way of taking the temporary file away, so that an
        // interrupt's clean-up either waits for the rename or has taken the file already; once
        // the clean-up has begun, an interrupted run leaves no document.
        platform::Result<void> placed;
        temp_.removal.run([&] {
            if (platform::undo_begun()) {
                placed = platform::IoError::with_message(platform::ErrorKind::Interrupted, "the run is being interrupted");
            } else {
                placed = platform::rename_file(temp_.path, path_);
            }
            if (!placed) (void)platform::remove_file(temp_.path);
        });
        if (!placed) return naming(path_, placed.error());
        return tally.failed == 0;
    }

private:
    static constexpr std::size_t kBlock = 1024 * 1024;

    // What the scratch file holds and what waits to go there: small elements go together, not a
    // write each.
    std::uint64_t written_size() const { return scratch_.size() + waiting_.size(); }
    platform::Result<void> keep(std::string_view piece) {
        if (waiting_.size() + piece.size() < kBlock) {
            waiting_ += piece;
            return {};
        }
        if (auto flushed = flush(); !flushed) return flushed;
        return scratch_.append(piece);
    }
    platform::Result<void> flush() {
        auto appended = scratch_.append(waiting_);
        waiting_.clear();
        return appended;
    }

    // The head, the elements from the scratch file in table order whatever the workers did, the tail.
    platform::Result<void> write_document(const RunTally& tally) {
        if (auto flushed = flush(); !flushed) return flushed;
        std::stable_sort(cases_.begin(), cases_.end(),
                         [](const WrittenCase& a, const WrittenCase& b) { return a.id < b.id; });
        if (auto written = temp_.file.write_all(junit_file_head(suite_, counts_, tally.elapsed)); !written)
            return written;
        std::string block(kBlock, '\0');
        for (const WrittenCase& written_case : cases_) {
            for (std::uint64_t done = 0; done < written_case.size;) {
                const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, written_case.size - done));
                auto read = scratch_.read_at(written_case.offset + done, std::span<char>(block.data(), want));
                if (!read) return read.error();
                if (read.value() == 0)
                    return platform::IoError::with_message(platform::ErrorKind::UnexpectedEof, "the scratch file ended early");
                if (auto copied = temp_.file.write_all(std::string_view(block.data(), read.value())); !copied)
                    return copied;
                done += read.value();
            }
        }
        return temp_.file.write_all(kJunitFileTail);
    }

    std::string path_;
    TempFile temp_;
    platform::ScratchFile scratch_;
    JunitSuiteInfo suite_;
    bool show_output_;
    std::string waiting_;
    std::vector<WrittenCase> cases_;
    JunitCounts counts_;
};

}  // namespace

platform::Result<std::unique_ptr<ReportWriter>> open_junit_file(const std::string& path, JunitSuiteInfo suite,
                                                                bool show_output) {
    // Beside the document where the platform can, on the file system that will hold it: the
    // elements may be as large. Made first, since it leaves nothing to take away should the
    // temporary file fail.
    auto scratch = platform::ScratchFile::create(platform::parent_path(path));
    if (!scratch) return naming(path, scratch.error());
    auto temp = create_temp_file(path);
    if (!temp) return naming(path, temp.error());
    return std::unique_ptr<ReportWriter>(std::make_unique<JunitFileReport>(
        path, std::move(temp).value(), std::move(scratch).value(), std::move(suite), show_output));
}

std::optional<std::string> junit_file_problem(const std::string& path, std::string_view variable) {
    const std::string name = platform::file_name(path);
    const auto meta = platform::metadata(path);
    const bool names_a_folder = name.empty() || name == "." || name == ".." ||
                                platform::is_path_separator(path.back()) || (meta && meta.value().is_dir);
    if (!names_a_folder) return std::nullopt;
    return "cannot write the JUnit file " + path + " (" + std::string(variable) + "): a folder, not a file";
}

JunitSuiteInfo this_run_suite_info() {
    JunitSuiteInfo suite;
    const auto exe = platform::current_exe();
    suite.name = exe ? program_name(exe.value()) : std::string("test");
    if (auto host = platform::host_name()) suite.hostname = std::move(host).value();
    suite.timestamp = iso8601_utc(std::chrono::system_clock::now());
    return suite;
}

}  // namespace caserun
