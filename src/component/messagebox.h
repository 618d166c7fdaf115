#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "model/button.h"
#include "ui/engine.h"

namespace veltro::component {

// The icon kind of a box, handed to the engine unchanged.
using MsgType = std::string_view;
inline constexpr MsgType kInformation = "information";
inline constexpr MsgType kWarning = "warning";
inline constexpr MsgType kQuestion = "question";

// The title every box carries unless a caller names another.
inline constexpr std::string_view kAppTitle = "Veltro for 经典旧世";

// Shows a modal box over the window through the view's Util.MsgBox and waits until the
// user has closed it; a hidden window is shown first. Answers the Id of the pressed button.
std::expected<std::string, Error> MsgBox(ui::Window& window, std::string_view title,
                                         std::string_view content, MsgType kind,
                                         std::span<const Button> buttons);

// A question counts as yes only for exactly "ok" without an error.
bool isYes(const std::expected<std::string, Error>& answer);

// The two common forms: a notice with [Ok], a question with [Ok, Cancel].
void notice(ui::Window& window, std::string_view content, MsgType kind = kInformation,
            std::string_view title = kAppTitle);
bool ask(ui::Window& window, std::string_view content, MsgType kind = kQuestion,
         std::string_view title = kAppTitle);

}  // namespace veltro::component
