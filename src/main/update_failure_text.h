#pragma once

#include <string>

#include "addons/update_transaction.h"

namespace veltro {

inline constexpr std::string_view kUnzipFailed = "解压失败,请联系网站管理人员";

// What the window tells the player about an update that stopped at the failure's step: the
// unknown-name and extraction messages of their own, otherwise the error's text.
std::string updateFailureText(const UpdateFailure& failure);

}  // namespace veltro
