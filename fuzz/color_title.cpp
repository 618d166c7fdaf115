// colorTitle on any title. Checks that the fragment is HTML-safe: outside the colour
// spans it makes there is no "<" or ">", so the title's text can open no tag or
// attribute; spans carry exactly six hex digits, are closed and never nested. Valid
// UTF-8 in gives valid UTF-8 out.
#include <string>

#include "fuzz_support.h"
#include "util/color_title.h"

namespace {

using namespace veltro;

constexpr std::string_view kOpen = "<span style=\"color:#";
constexpr std::string_view kOpenEnd = ";\">";
constexpr std::string_view kClose = "</span>";

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether `html` is text and well-formed colour spans only.
bool onlyColourSpans(std::string_view html) {
    bool inSpan = false;
    std::size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '>') return false;
        if (c != '<') {
            ++i;
            continue;
        }
        const std::string_view rest = html.substr(i);
        if (rest.starts_with(kClose)) {
            if (!inSpan) return false;
            inSpan = false;
            i += kClose.size();
            continue;
        }
        if (inSpan || !rest.starts_with(kOpen)) return false;
        const std::string_view colour = rest.substr(kOpen.size(), 6);
        if (colour.size() != 6) return false;
        for (const char d : colour) {
            if (!isHexDigit(d)) return false;
        }
        if (!rest.substr(kOpen.size() + 6).starts_with(kOpenEnd)) return false;
        inSpan = true;
        i += kOpen.size() + 6 + kOpenEnd.size();
    }
    return !inSpan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view title(reinterpret_cast<const char*>(data), size);
    const std::string html = colorTitle(title);
    fuzz::check(onlyColourSpans(html), "no markup but the colour spans");
    if (fuzz::isValidUtf8(title)) fuzz::check(fuzz::isValidUtf8(html), "valid UTF-8 stays valid");
    return 0;
}
