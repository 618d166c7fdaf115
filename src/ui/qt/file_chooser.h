#pragma once

#include "ui/value.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace veltro::ui::qt {

// view.selectFile(mode, filter, ext, initialPath, caption): the system's file dialog,
// opened after the current event returns (never inside a channel slot). Answers the chosen
// item as a file: URL, or null when the user cancels.
void openFileChooser(QWidget* parent, const std::vector<Value>& args,
                     std::function<void(Value)> done);

}  // namespace veltro::ui::qt
