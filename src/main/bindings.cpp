#include "main/bindings.h"

#include "main/login.h"

namespace veltro {

void registerOperations(App& app, OperationGroup group) {
    using Args = const std::vector<ui::Value>&;
    ui::Window& w = *app.w;
    switch (group) {
        case OperationGroup::Main:
            w.define("register", [&app](Args) { return registerUser(app); });
            w.define("login", [&app](Args args) { return login(app, args); });
            break;
        case OperationGroup::CatalogueRows:
            break;
        case OperationGroup::Categories:
            break;
    }
}

}  // namespace veltro
