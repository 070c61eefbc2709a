// Shared immutable text.
#include "caserun/shared_text.hpp"

#include <ostream>

namespace caserun {

SharedText::SharedText(std::string text) {
    if (text.empty()) return;
    auto owned = std::make_shared<const std::string>(std::move(text));
    data_ = owned->data();
    size_ = owned->size();
    owner_ = std::move(owned);
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.view(); }

}  // namespace caserun
