#pragma once

#include <string_view>
#include <vector>

#include "main/app.h"
#include "ui/value.h"

namespace veltro {

// What a download that needs a login says while nobody is logged in.
inline constexpr std::string_view kNotLoggedIn = "未登陆或登陆已失效,请重新登陆!";

// Shows the logged-in user's name in the view, or the guest texts when nobody is.
void loadUser(App& app);
// Keeps the name and token, saves them and shows the name.
ui::Value onLoginSuccess(App& app, std::string_view userName, std::string_view token);

// The view's `login` operation: null on success, else the text the dialog shows.
ui::Value login(App& app, const std::vector<ui::Value>& args);
// The view's `register` operation: opens the service's registration page.
ui::Value registerUser(App& app);

}  // namespace veltro
