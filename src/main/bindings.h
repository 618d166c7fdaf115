#pragma once

#include "main/app.h"

namespace veltro {

// The script-callable operations, registered in three groups between the look-ups of the
// elements they use, then the program's own after them.
enum class OperationGroup {
    Main,           // the user, the installed list, links and the game
    CatalogueRows,  // installing and opening catalogue rows
    Categories,     // the category bar
    Own,            // the controls the program adds to the page (tiscript/extras.tis)
};

void registerOperations(App& app, OperationGroup group);

}  // namespace veltro
