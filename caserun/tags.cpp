// Which tags are words.
#include "caserun/tags.hpp"

#include <algorithm>

namespace caserun {
namespace {

bool is_word(const std::string& tag) {
    return !tag.empty() && std::all_of(tag.begin(), tag.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

}  // namespace

const std::string* first_bad_tag(const std::vector<std::string>& tags) {
    const auto bad = std::find_if_not(tags.begin(), tags.end(), is_word);
    return bad == tags.end() ? nullptr : &*bad;
}

}  // namespace caserun
