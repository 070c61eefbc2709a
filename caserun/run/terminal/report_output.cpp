// Making the report output for standard output, and its plain kind.
#include "caserun/run/terminal/report_output.hpp"

#include "caserun/platform/console/console.hpp"
#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/console/terminfo.hpp"
#include "caserun/run/terminal/windows_console_output.hpp"
#include "caserun/run/terminal/terminfo_output.hpp"

namespace caserun {
namespace {

// Standard output without color; every write goes straight to the handle.
class PlainOutput final : public ReportOutput {
public:
    platform::Result<void> write(std::string_view text) override { return platform::write_stdout(text); }
    platform::Result<void> flush() override { return {}; }
};

}  // namespace

std::unique_ptr<ReportOutput> make_stdout_output() {
    if (const auto term = platform::get_env_text("TERM")) {
        if (auto description = platform::load_term_description(*term))
            return std::make_unique<TerminfoOutput>(std::move(*description));
        if (platform::get_env_text("MSYSCON") == "mintty.exe")
            return std::make_unique<TerminfoOutput>(mintty_description());
    }
    if (platform::has_windows_console()) return std::make_unique<WindowsConsoleOutput>();
    return make_plain_stdout_output();
}

std::unique_ptr<ReportOutput> make_plain_stdout_output() { return std::make_unique<PlainOutput>(); }

}  // namespace caserun
