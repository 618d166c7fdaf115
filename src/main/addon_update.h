#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "main/app.h"
#include "ui/value.h"

namespace veltro {

// The view's `onClickUpdate`: replaces the installed add-on at the item position by the
// catalogue's newer version, downloading it on a background task.
ui::Value onClickUpdate(App& app, const std::vector<ui::Value>& args);

// The progress bar's value: written * 100 / total, truncated; 0 while no total is known.
std::int64_t progressPercent(std::int64_t written, std::int64_t total);

// The archive's file name in the download folder: the last non-empty element of the
// unsigned path. An empty name, "." or ".." is refused, so the download stays inside its
// folder.
std::expected<std::string, Error> archiveFileName(std::string_view unsignedPath);

}  // namespace veltro
