#pragma once

#include <string>

#include "addons/update_transaction.h"

namespace veltro {

inline constexpr std::string_view kUnzipFailed = "解压失败,请联系网站管理人员";

// What the window tells the player about an update that stopped at the failure's step: the
// unknown-name and extraction messages of their own, otherwise the error's text.
std::string updateFailureText(const UpdateFailure& failure);

// The same failure as one entry of the update-all summary, which has no title of its own
// to say what failed: the reason in words, then the technical detail on its own line.
std::string updateAllFailureText(const UpdateFailure& failure);
// A failed download in those words.
std::string downloadFailureText(const Error& error);

}  // namespace veltro
