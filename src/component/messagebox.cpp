#include "component/messagebox.h"

#include <array>

namespace veltro::component {

std::expected<std::string, Error> MsgBox(ui::Window& window, std::string_view title,
                                         std::string_view content, MsgType kind,
                                         std::span<const Button> buttons) {
    // A box drawn in a hidden window could never be answered, and its caller would wait for
    // ever: bring the window back first. Showing is queued before the box on the engine's
    // thread, so the window is up when the box is drawn.
    if (!window.visible()) window.show();
    auto answer = window.call("Util.MsgBox", {ui::Value(kind), ui::Value(title), ui::Value(content),
                                              ui::Value(buttonsJson(buttons))});
    if (!answer) return std::unexpected(answer.error());
    return answer->text();
}

bool isYes(const std::expected<std::string, Error>& answer) {
    return answer.has_value() && *answer == "ok";
}

void notice(ui::Window& window, std::string_view content, MsgType kind, std::string_view title) {
    const std::array buttons{Ok};
    (void)MsgBox(window, title, content, kind, buttons);
}

bool ask(ui::Window& window, std::string_view content, MsgType kind, std::string_view title) {
    const std::array buttons{Ok, Cancel};
    return isYes(MsgBox(window, title, content, kind, buttons));
}

}  // namespace veltro::component
