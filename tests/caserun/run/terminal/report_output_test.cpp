// Which report output standard output gets, by TERM and MSYSCON.
#include <gtest/gtest.h>

#include "caserun/platform/console/console.hpp"
#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/console/terminfo.hpp"
#include "caserun/run/terminal/report_output.hpp"

namespace {

// Sets or removes a variable for one test and puts the old value back.
class EnvSetting {
public:
    // Members are initialized in declaration order, so name_ already holds the moved-in name when
    // get_env reads it for old_. The old value has to be taken before apply runs, or the
    // destructor would put the test's own value back.
    EnvSetting(std::string name, std::optional<std::string> value) : name_(std::move(name)), old_(caserun::platform::get_env(name_)) {
        apply(value);
    }
    ~EnvSetting() { apply(old_); }

private:
    // An empty optional means unset, not empty text: a variable that was absent before the test is
    // removed again afterwards.
    void apply(const std::optional<std::string>& value) {
        if (value) (void)caserun::platform::set_env(name_, *value);
        else (void)caserun::platform::remove_env(name_);
    }
    std::string name_;
    std::optional<std::string> old_;
};

TEST(ReportOutput, KindByTermAndMsyscon) {
    const bool known_terminal = caserun::platform::load_term_description("xterm").has_value();
    const bool console = caserun::platform::has_windows_console();
    // With an unknown TERM, mintty.exe alone is enough for a terminal object. With TERM unset, it
    // no longer counts and the console decides.
    const struct {
        std::optional<std::string> term;
        std::optional<std::string> msyscon;
        bool terminal_object;
    } cases[] = {
        {"xterm", std::nullopt, known_terminal || console},
        {"no-such-terminal-here", "mintty.exe", true},
        {"no-such-terminal-here", "other.exe", console},
        {std::nullopt, "mintty.exe", console},
    };
    for (const auto& c : cases) {
        // Both settings live to the end of the loop body, so the output is made under this row's
        // values and the next row starts from the original environment.
        EnvSetting term("TERM", c.term);
        EnvSetting msyscon("MSYSCON", c.msyscon);
        EXPECT_EQ(caserun::make_stdout_output()->is_terminal_object(), c.terminal_object)
            << c.term.value_or("(unset)") << " " << c.msyscon.value_or("(unset)");
    }
}

}  // namespace
