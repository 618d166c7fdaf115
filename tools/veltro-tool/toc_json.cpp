/*
 * Turns add-on records into JSON values, and JSON values into the text that the commands print.
 */
#include "toc_json.h"

namespace veltro::tool {

nlohmann::ordered_json tocInfoToJson(const TocInfo& i) {
    // Each entry is a pair that starts with a string, so the library builds an object and not an
    // array; ordered_json keeps the keys in the order written here.
    return {
        {"Dir", i.Dir},
        {"Interface", i.Interface},
        {"Title", i.Title},
        {"Title_zhCN", i.Title_zhCN},
        {"Notes", i.Notes},
        {"Notes_zhCN", i.Notes_zhCN},
        {"Dependencies", i.Dependencies},
        {"RequiredDeps", i.RequiredDeps},
        {"OptionalDeps", i.OptionalDeps},
        {"LoadOnDemand", i.LoadOnDemand},
        {"LoadWith", i.LoadWith},
        {"SavedVariables", i.SavedVariables},
        {"SavedVariablesPerCharacter", i.SavedVariablesPerCharacter},
        {"DefaultState", i.DefaultState},
        {"Author", i.Author},
        {"Version", i.Version},
        {"Email", i.Email},
        {"Name", i.Name},
        {"URL", i.URL},
        {"Ferrule_Version", i.Ferrule_Version},
        {"NeedUpdate", i.NeedUpdate},
        {"OnLinePath", i.OnLinePath},
        {"OnLineVersion", i.OnLineVersion},
    };
}

std::string dumpJson(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace veltro::tool
