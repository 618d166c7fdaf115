#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace veltro {

// Today's add-ons ship one .toc file per game flavour in a folder F: F.toc, and F followed by
// `_` or `-`, a flavour word (Mainline, Classic, Vanilla, TBC, BCC, Wrath, WOTLK, WOTLKC,
// Cata, Mists, in any letter case) and `.toc`. These are F's own files; any other .toc file
// in F describes an add-on of its own.

// Whether `fileName` (a file name, no folder part) is one of the own files of `folder`.
bool isOwnToc(std::string_view folder, std::string_view fileName);

// Of the own files of `folder` among `tocFileNames` (file names, no folder part; other names
// are passed over), the one the Classic Era client loads: the first that is there of
// F_Vanilla.toc, F-Vanilla.toc, F_Classic.toc, F-Classic.toc, F.toc (the flavour word in any
// letter case; among names differing only in that, the first in byte order). Nothing when
// the folder has no own file, or only own files of other flavours (a retail-only folder).
std::optional<std::string> classicEraToc(std::string_view folder,
                                         std::span<const std::string> tocFileNames);

}  // namespace veltro
