/*
 * Builds the JSON by hand in one string, leaving quoting and escaping of each Id and Text to
 * appendJsonString.
 */
#include "model/button.h"

#include "model/json_string.h"

namespace veltro {

std::string buttonsJson(std::span<const Button> buttons) {
    if (buttons.empty()) return {};
    std::string out = "[";
    for (const Button& button : buttons) {
        // The opening bracket alone has size 1, so a comma is written only from the second button
        // on.
        if (out.size() > 1) out += ',';
        out += "{\"id\":";
        appendJsonString(out, button.Id, HtmlChars::Kept);
        out += ",\"text\":";
        appendJsonString(out, button.Text, HtmlChars::Kept);
        out += '}';
    }
    out += ']';
    return out;
}

}  // namespace veltro
