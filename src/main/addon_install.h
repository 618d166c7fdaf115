#pragma once

#include <vector>

#include "main/app.h"
#include "ui/value.h"

namespace veltro {

// Script-callable: installs the catalogue row at the index (its attributes say what).
// Returns once the download has started; the download, extraction, version stamp and
// the installed list's refresh follow on background tasks, with the row's button showing
// the progress. A row whose archive is still downloading is not started again.
ui::Value onClickAdd(App& app, const std::vector<ui::Value>& args);

}  // namespace veltro
