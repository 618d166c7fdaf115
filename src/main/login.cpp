/*
 * Logs a user in through the service and keeps the name and token in the saved configuration,
 * which is also where the view's user name is read from.
 */
#include "main/login.h"

#include "main/open_uri.h"
#include "service/login.h"
#include "service/service_url.h"

namespace veltro {

void loadUser(App& app) {
    (void)app.w->call("changeLoginUser", {ui::Value(app.config.get().UserName)});
}

ui::Value onLoginSuccess(App& app, std::string_view userName, std::string_view token) {
    app.config.updateAndSave([&](Config& c) {
        c.UserName = userName;
        c.Token = token;
    });
    // Must follow the update: loadUser takes UserName from the configuration, so the other order
    // would show the previous name.
    loadUser(app);
    return {};
}

ui::Value login(App& app, const std::vector<ui::Value>& args) {
    std::vector<std::string> texts;
    texts.reserve(args.size());
    for (const ui::Value& arg : args) texts.push_back(arg.text());
    const auto token = requestLoginToken(app.catalogue, texts);
    // The error's text is itself the result, while null stands for success.
    if (!token) return ui::Value(token.error().text());
    onLoginSuccess(app, texts[0], *token);
    return ui::Value::null();
}

ui::Value registerUser(App& app) {
    (void)openURI(endpointUrl(app.catalogue.baseUrl(), {"bbs", "user", "register.html"}));
    return {};
}

}  // namespace veltro
