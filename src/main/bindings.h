#pragma once

#include "main/app.h"

namespace veltro {

// The script-callable operations, registered in three groups between the look-ups of the
// elements they use.
enum class OperationGroup {
    Main,           // the user, the installed list, links and the game
    CatalogueRows,  // installing and opening catalogue rows
    Categories,     // the category bar
};

void registerOperations(App& app, OperationGroup group);

}  // namespace veltro
