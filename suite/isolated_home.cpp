// The isolated home: the case's own folder under the home's names, kept as the run of the tool.
#include "suite/isolated_home.hpp"

#include <utility>

namespace suite {

caserun::platform::NameSource home_names() { return caserun::case_folder_names(); }

caserun::platform::Result<IsolatedHome> IsolatedHome::create(const caserun::platform::NameSource& names,
                                                             std::string_view case_name) {
    caserun::CaseFolderOptions options;
    options.case_name = std::string(case_name);
    options.copy_name = "home";
    options.subject = "the run of vorn plugin-session-start";
    options.names = names;
    auto made = caserun::CaseFolder::make(std::move(options));
    if (!made) return made.error();
    return IsolatedHome(std::move(made).value());
}

}  // namespace suite
