// Texts for the JUnit documents: attribute values and character data, whole or piece by piece.
#include "caserun/run/report/xml_text.hpp"

#include <utility>

namespace caserun {
namespace {

constexpr std::string_view kReplacement = platform::LossyDecoder::kReplacement;

// Pieces up to this size are gathered before they are handed on; larger ones go as they are.
constexpr std::size_t kGather = 64 * 1024;

// Hands on, in order, the runs of `text` (valid UTF-8 made of whole characters) to keep and a
// U+FFFD for each character XML 1.0 forbids. A byte below 0x20 is always a whole character, and
// EF BF BE / EF BF BF can only be U+FFFE / U+FFFF in valid UTF-8.
template <class Keep, class Replace>
void xml_safe(std::string_view text, Keep&& keep, Replace&& replace) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            keep(text.substr(start, i - start));
            replace();
            start = i + 1;
        } else if (byte == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                   (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            keep(text.substr(start, i - start));
            replace();
            i += 2;
            start = i + 1;
        }
    }
    keep(text.substr(start));
}

std::string_view reference(char ch) {
    switch (ch) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\n': return "&#xA;";
        case '\r': return "&#xD;";
        default: return {};
    }
}

// Adds `piece` to what `buffer` gathers for `out`, or hands both on when that grows large.
void gather(std::string& buffer, const TextOut& out, std::string_view piece) {
    if (piece.size() >= kGather) {
        if (!buffer.empty()) out(buffer);
        buffer.clear();
        out(piece);
        return;
    }
    buffer += piece;
    if (buffer.size() >= kGather) {
        out(buffer);
        buffer.clear();
    }
}

}  // namespace

XmlTextWriter::XmlTextWriter(std::string_view reserved, TextOut out) : out_(std::move(out)) {
    for (const char ch : reserved) reserved_[static_cast<unsigned char>(ch)] = true;
}

void XmlTextWriter::safe(std::string_view text) {
    const auto keep = [&](std::string_view run) {
        std::size_t start = 0;
        for (std::size_t i = 0; i < run.size(); ++i) {
            if (!reserved_[static_cast<unsigned char>(run[i])]) continue;
            gather(buffer_, out_, run.substr(start, i - start));
            gather(buffer_, out_, reference(run[i]));
            start = i + 1;
        }
        gather(buffer_, out_, run.substr(start));
    };
    xml_safe(text, keep, [&] { gather(buffer_, out_, kReplacement); });
}

void XmlTextWriter::feed(std::string_view bytes) {
    decoder_.feed(bytes, [&](std::string_view text) { safe(text); });
}

void XmlTextWriter::finish() {
    decoder_.finish([&](std::string_view text) { safe(text); });
    if (!buffer_.empty()) out_(buffer_);
    buffer_.clear();
}

CdataWriter::CdataWriter(TextOut out) : out_(std::move(out)), buffer_("<![CDATA[") {}

// Text inside a section, which the first text after a line feed opens.
void CdataWriter::text(std::string_view text) {
    if (section_waits_) {
        gather(buffer_, out_, "<![CDATA[");
        open_ = true;
        section_waits_ = false;
    }
    gather(buffer_, out_, text);
}

// One character, with what the characters held before it make of it: "]]>" ends no section
// early, "<?" stands in none, and a line feed ends its section and stands between two as a
// reference. A section left empty between two line feeds is never opened; one at either end is.
void CdataWriter::put(char c) {
    if (less_than_) {
        less_than_ = false;
        if (c == '?') {
            text("<]]><![CDATA[?");
            return;
        }
        text("<");
    }
    if (brackets_ > 0) {
        if (c == '>' && brackets_ == 2) {
            brackets_ = 0;
            text("]]]]><![CDATA[>");
            return;
        }
        if (c == ']') {
            if (brackets_ == 2) text("]");
            else ++brackets_;
            return;
        }
        text(std::string_view("]]", static_cast<std::size_t>(brackets_)));
        brackets_ = 0;
    }
    switch (c) {
        case ']': brackets_ = 1; break;
        case '<': less_than_ = true; break;
        case '\n':
            if (open_) gather(buffer_, out_, "]]>");
            open_ = false;
            gather(buffer_, out_, "&#xA;");
            section_waits_ = true;
            break;
        default: text(std::string_view(&c, 1));
    }
}

void CdataWriter::safe(std::string_view safe_text) {
    const auto keep = [&](std::string_view run) {
        std::size_t start = 0;
        for (std::size_t i = 0; i < run.size(); ++i) {
            const char c = run[i];
            if (c != ']' && c != '<' && c != '\n' && !less_than_ && brackets_ == 0) continue;
            if (i > start) text(run.substr(start, i - start));
            put(c);
            start = i + 1;
        }
        if (start < run.size()) text(run.substr(start));
    };
    xml_safe(safe_text, keep, [&] { keep(kReplacement); });
}

void CdataWriter::feed(std::string_view bytes) {
    decoder_.feed(bytes, [&](std::string_view text) { safe(text); });
}

void CdataWriter::finish() {
    decoder_.finish([&](std::string_view text) { safe(text); });
    if (less_than_) text("<");
    if (brackets_ > 0) text(std::string_view("]]", static_cast<std::size_t>(brackets_)));
    less_than_ = false;
    brackets_ = 0;
    if (section_waits_) gather(buffer_, out_, "<![CDATA[");
    section_waits_ = false;
    gather(buffer_, out_, "]]>");
    if (!buffer_.empty()) out_(buffer_);
    buffer_.clear();
}

std::string escape_xml(std::string_view text, std::string_view reserved) {
    std::string out;
    XmlTextWriter writer(reserved, [&](std::string_view piece) { out += piece; });
    writer.feed(text);
    writer.finish();
    return out;
}

std::string to_cdata(std::string_view bytes) {
    std::string out;
    CdataWriter writer([&](std::string_view piece) { out += piece; });
    writer.feed(bytes);
    writer.finish();
    return out;
}

}  // namespace caserun
