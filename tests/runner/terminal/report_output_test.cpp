// Which report output standard output gets, by TERM and MSYSCON.
#include <gtest/gtest.h>

#include "platform/console/console.hpp"
#include "platform/system/environment.hpp"
#include "platform/console/terminfo.hpp"
#include "runner/terminal/report_output.hpp"

namespace {

// Sets or removes a variable for one test and puts the old value back.
class EnvSetting {
public:
    // old_ is read through name_, so name_ must stay declared before it: members are initialised
    // in order of declaration.
    EnvSetting(std::string name, std::optional<std::string> value) : name_(std::move(name)), old_(platform::get_env(name_)) {
        apply(value);
    }
    ~EnvSetting() { apply(old_); }

private:
    // No value means the variable is removed, not set to an empty string, so one that was unset
    // before the test is unset again afterwards.
    void apply(const std::optional<std::string>& value) {
        if (value) (void)platform::set_env(name_, *value);
        else (void)platform::remove_env(name_);
    }
    std::string name_;
    std::optional<std::string> old_;
};

TEST(ReportOutput, KindByTermAndMsyscon) {
    // Whether xterm is described depends on the machine, so the expected result is worked out, not
    // fixed.
    const bool known_terminal = platform::load_term_description("xterm").has_value();
    const bool console = platform::has_windows_console();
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
        // Both settings end with each pass of the loop, so no row sees the values of the one
        // before.
        EnvSetting term("TERM", c.term);
        EnvSetting msyscon("MSYSCON", c.msyscon);
        EXPECT_EQ(runner::make_stdout_output()->is_terminal_object(), c.terminal_object)
            << c.term.value_or("(unset)") << " " << c.msyscon.value_or("(unset)");
    }
}

}  // namespace
