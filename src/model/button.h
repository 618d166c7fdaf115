#pragma once

#include <span>
#include <string>

namespace veltro {

// One button of a message box: MsgBox answers with the Id of the button pressed.
struct Button {
    std::string Id;    // id
    std::string Text;  // text: the caption
    bool operator==(const Button&) const = default;
};

// The shared buttons: [Ok] for notices, [Ok, Cancel] for questions. Read-only.
inline const Button Ok{"ok", "确定"};
inline const Button Cancel{"cancel", "取消"};

// The buttons as the message box's script reads them: a compact JSON array of
// {"id":...,"text":...} in list order, UTF-8 written as it is, only what JSON requires
// escaped (each invalid UTF-8 byte becomes \ufffd). An empty list gives the empty text.
std::string buttonsJson(std::span<const Button> buttons);

}  // namespace veltro
