/*
 * Lists the functions that each append Command entries to the vector their caller owns, so that
 * one table of commands can be gathered from many source files.
 */
#pragma once

#include <vector>

#include "command_line.h"

namespace veltro::catalogue::tool {

// Each file of this folder adds its commands.
void addServeCommand(std::vector<Command>& commands);
void addDatabaseCommands(std::vector<Command>& commands);
void addImportCommand(std::vector<Command>& commands);
void addAddonCommands(std::vector<Command>& commands);
void addCategoryCommands(std::vector<Command>& commands);
void addNoticeCommands(std::vector<Command>& commands);
void addUserCommands(std::vector<Command>& commands);
void addSourceCommands(std::vector<Command>& commands);
void addSyncCommand(std::vector<Command>& commands);

}  // namespace veltro::catalogue::tool
