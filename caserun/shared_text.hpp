// Text held once and read by everyone who needs it: a case's captured output and the failure
// message that stands inside it are the same bytes.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace caserun {

// An immutable text, or an immutable part of one, that copies share: copying a SharedText copies
// no byte. It reads like a std::string_view and converts to std::string (a copy) where one is
// needed.
class SharedText {
public:
    SharedText() = default;
    // Takes the text over (moved in, not copied).
    SharedText(std::string text);
    SharedText(const char* text) : SharedText(std::string(text)) {}
    // `part` of the bytes `owner` keeps alive. Whoever owns them must never change or move those
    // bytes while they are shared (bytes after them may be added).
    SharedText(std::shared_ptr<const void> owner, std::string_view part)
        : owner_(std::move(owner)), data_(part.data()), size_(part.size()) {}

    std::string_view view() const { return {data_, size_}; }
    operator std::string_view() const { return view(); }
    operator std::string() const { return std::string(view()); }

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    const char* data() const { return data_; }
    // What keeps the bytes alive.
    const std::shared_ptr<const void>& owner() const { return owner_; }
    std::size_t find(std::string_view part, std::size_t from = 0) const { return view().find(part, from); }
    bool starts_with(std::string_view part) const { return view().starts_with(part); }
    bool ends_with(std::string_view part) const { return view().ends_with(part); }

    friend bool operator==(const SharedText& text, std::string_view other) { return text.view() == other; }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text);

private:
    std::shared_ptr<const void> owner_;
    const char* data_ = "";
    std::size_t size_ = 0;
};

}  // namespace caserun
