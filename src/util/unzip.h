#pragma once

#include <expected>
#include <string>

#include "base/error.h"

namespace veltro {

// Extracts every entry of the ZIP archive at `archivePath` below `destination`, in the
// order of the archive's central directory. Entry names are taken as stored: "/" separates
// folders, any other byte (a backslash too) is part of a name. An entry whose cleaned path
// would leave `destination`, a file entry whose cleaned path is `destination` itself, and
// an entry that would be written through a symbolic link below `destination` are errors,
// and nothing of such an entry is written (`destination` itself may be a link). Every entry
// is written as a plain file; stored permissions and times are not applied.
//
// An archive whose files declare more bytes than the destination's file system can spare
// (keeping 64 MiB free) is refused before anything is written; an entry that yields more
// than it declares is an error when it does.
//
// Folders are created 0777 before the file-creation mask; a folder that already exists
// when an entry needs it is opened up to the same, 0777 less the mask (0755 under 022),
// never wider. New files are created 0777 before the mask, existing ones are emptied and
// keep their permissions.
//
// The first failing entry ends the extraction; entries written before it stay. A stop
// request (stopRequested) ends it the same way, with stoppedError(), between two reads. A file
// that is not a ZIP archive creates nothing, not even `destination`.
std::expected<void, Error> Unzip(const std::string& archivePath, const std::string& destination);

}  // namespace veltro
