#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltro {

// Which title field holds the colour conversion's output, HTML to be shown as it is; the
// reader converts at most one of the two.
enum class ConvertedTitle { None, Title, Title_zhCN };

// The parsed metadata of one installed add-on plus its update state. Strings hold the
// bytes as read from the .toc file.
struct TocInfo {
    std::string Dir;  // the folder that holds the .toc file
    std::int64_t Interface = 0;
    std::string Title;       // an HTML fragment once converted
    std::string Title_zhCN;  // an HTML fragment once converted
    std::string Notes;
    std::string Notes_zhCN;
    std::vector<std::string> Dependencies;  // non-empty keeps the add-on out of the list
    std::vector<std::string> RequiredDeps;
    std::vector<std::string> OptionalDeps;
    std::int64_t LoadOnDemand = 0;
    std::vector<std::string> LoadWith;
    std::vector<std::string> SavedVariables;
    std::vector<std::string> SavedVariablesPerCharacter;
    std::string DefaultState;
    std::string Author;
    std::string Version;
    std::string Email;
    std::string Name;  // the folder's name unless a Name line replaces it
    std::string URL;
    std::int64_t Ferrule_Version = 0;  // the catalogue version installed (stamp line)
    bool NeedUpdate = false;           // the catalogue has a newer version
    std::string OnLinePath;            // its download path
    std::int64_t OnLineVersion = 0;    // its version number
    ConvertedTitle Converted = ConvertedTitle::None;

    bool operator==(const TocInfo&) const = default;
};

// The title the list shows and sorts by: Title_zhCN when not empty, else Title.
const std::string& titleKey(const TocInfo& info);
// Whether that title is the colour conversion's output rather than text as read.
bool titleKeyConverted(const TocInfo& info);

}  // namespace veltro
