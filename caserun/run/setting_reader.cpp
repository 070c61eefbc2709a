// Where the runner reads its environment settings, and how it takes their bytes as text.
#include "caserun/run/setting_reader.hpp"

#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/text/debug_text.hpp"
#include "caserun/platform/text/text.hpp"

namespace caserun {

// Both text readers fetch raw bytes through the given SettingReader and check them as UTF-8. They
// differ in what invalid bytes become: an absent setting, or an error that quotes them. A setting
// that is absent to begin with passes through both as an empty optional.
SettingReader process_settings() {
    return [](std::string_view name) { return platform::get_env(name); };
}

std::optional<std::string> text_setting(const SettingReader& settings, std::string_view name) {
    auto value = settings(name);
    if (value && !platform::is_valid_utf8(*value)) return std::nullopt;
    return value;
}

SettingValue<std::optional<std::string>> protocol_text_setting(const SettingReader& settings, std::string_view name) {
    auto value = settings(name);
    if (value && !platform::is_valid_utf8(*value))
        return error_line(std::string(name) + " is not valid Unicode: " + platform::debug_quote(*value));
    return value;
}

}  // namespace caserun
