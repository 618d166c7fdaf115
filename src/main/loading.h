#pragma once

#include "main/app.h"

namespace veltro {

// Reads the configuration file, then starts the loading sequence on a background task.
void initData(App& app);

}  // namespace veltro
