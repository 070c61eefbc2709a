// Fuzzes the JSON escaping: every escaped text, between double quotes, parses as a JSON string
// that gives back the lossy text.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "caserun/platform/text/text.hpp"
#include "caserun/run/report/json_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = caserun::platform::to_text_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string escaped = caserun::escape_json_text(text);
    const auto parsed = nlohmann::json::parse("\"" + escaped + "\"", nullptr, false);
    if (!parsed.is_string() || parsed.get<std::string>() != text || escaped.find('\n') != std::string::npos) {
        std::fprintf(stderr, "the escaped text does not give back the text\n");
        std::abort();
    }
    return 0;
}
