// Fuzzes the XML escaping and CDATA: every document made of an escaped attribute value and
// captured output as CDATA parses with libxml2 and gives back the text; and the writers that take
// the text in pieces, cut where its own bytes say, give what the whole text gives.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "caserun/platform/text/text.hpp"
#include "caserun/run/report/xml_text.hpp"

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

// The text as the writer means it: lossy, with the characters XML forbids as U+FFFD.
std::string meant(std::string_view bytes) {
    const std::string text = caserun::platform::to_text_lossy(bytes);
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        const std::string_view ch = std::string_view(text).substr(i, n);
        const bool forbidden = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || ch == "\xEF\xBF\xBE" || ch == "\xEF\xBF\xBF";
        out += forbidden ? std::string_view("\xEF\xBF\xBD") : ch;
        i += n;
    }
    return out;
}

// What any XML parser reports for it: a carriage return in the document is read as a line feed
// (end-of-line handling), and in an attribute value a tab and that line feed as blanks
// (attribute-value normalization). Line feeds written as references stay.
std::string as_parsed(std::string text, bool attribute) {
    for (char& c : text) {
        if (c == '\r') c = attribute ? ' ' : '\n';
        if (attribute && c == '\t') c = ' ';
    }
    return text;
}

std::string owned(xmlChar* text) {
    std::string copy = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return copy;
}

// What a writer (XmlTextWriter, CdataWriter) made with `make` writes for `text` in two pieces,
// cut at a place its first byte picks.
template <class Make>
std::string in_pieces(std::string_view text, Make&& make) {
    const std::size_t cut = text.empty() ? 0 : static_cast<unsigned char>(text[0]) % (text.size() + 1);
    std::string written;
    auto writer = make([&](std::string_view piece) { written += piece; });
    writer.feed(text.substr(0, cut));
    writer.feed(text.substr(cut));
    writer.finish();
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::string attribute = provider.ConsumeRandomLengthString(size);
    const std::string output = provider.ConsumeRemainingBytesAsString();

    const std::string escaped = caserun::escape_xml(attribute, caserun::kXmlAttributeReserved);
    const std::string cdata = caserun::to_cdata(output);
    require(escaped.find('\n') == std::string::npos && cdata.find('\n') == std::string::npos, "one line");
    require(in_pieces(attribute, [](caserun::TextOut out) {
                return caserun::XmlTextWriter(caserun::kXmlAttributeReserved, std::move(out));
            }) == escaped,
            "the attribute in pieces is the same");
    require(in_pieces(output, [](caserun::TextOut out) { return caserun::CdataWriter(std::move(out)); }) == cdata,
            "the CDATA in pieces is the same");
    const std::string document = "<r a=\"" + escaped + "\">" + cdata + "</r>";

    xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
    require(doc != nullptr, "the document parses");
    xmlNodePtr root = xmlDocGetRootElement(doc);
    require(owned(xmlGetProp(root, reinterpret_cast<const xmlChar*>("a"))) == as_parsed(meant(attribute), true),
            "the attribute gives back the text");
    require(owned(xmlNodeGetContent(root)) == as_parsed(meant(output), false), "the CDATA gives back the text");
    xmlFreeDoc(doc);
    return 0;
}
