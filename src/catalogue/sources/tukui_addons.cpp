/*
 * Turns Tukui's JSON add-on list into TukuiAddon records and looks one up by slug. A text that
 * does not parse or is not an array fails the read as a whole, while an entry without a usable
 * slug is merely left out and other missing fields take an empty or zero value.
 */
#include "catalogue/sources/tukui_addons.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "catalogue/sources/json_fields.h"

namespace veltro::catalogue::sources {
namespace {

// Gives the strings under a key as a list, whether one text or an array holds them: "1.15.2" and
// ["1.15.2"] both give one element. Array items that are not strings are skipped, and a missing
// key or another type gives an empty list.
std::vector<std::string> textList(const nlohmann::json& object, std::string_view key) {
    std::vector<std::string> out;
    const auto found = object.find(key);
    if (found == object.end()) return out;
    if (found->is_string()) {
        out.push_back(found->get<std::string>());
    } else if (found->is_array()) {
        for (const nlohmann::json& item : *found) {
            if (item.is_string()) out.push_back(item.get<std::string>());
        }
    }
    return out;
}

}  // namespace

bool TukuiAddon::forClassicEra() const { return std::ranges::any_of(patches, isClassicEraVersion); }

std::expected<std::vector<TukuiAddon>, Error> readTukuiAddons(std::string_view json) {
    auto parsed = parseAnswer(json, "Tukui's add-on list");
    if (!parsed) return std::unexpected(parsed.error());
    if (!parsed->is_array())
        return std::unexpected(Error("Tukui's add-on list is not a JSON array"));
    std::vector<TukuiAddon> addons;
    for (const nlohmann::json& object : *parsed) {
        std::optional<std::string> slug = textField(object, "slug");
        if (!object.is_object() || !slug || slug->empty()) continue;
        TukuiAddon addon;
        addon.id = integerField(object, "id").value_or(0);
        addon.slug = std::move(*slug);
        addon.name = textField(object, "name").value_or("");
        addon.author = textField(object, "author").value_or("");
        addon.downloadUrl = textField(object, "url").value_or("");
        addon.version = textField(object, "version").value_or("");
        addon.patches = textList(object, "patch");
        addon.lastUpdate = textField(object, "last_update").value_or("");
        addon.pageUrl = textField(object, "web_url").value_or("");
        addon.brief = textField(object, "small_desc").value_or("");
        addon.folders = textList(object, "directories");
        addons.push_back(std::move(addon));
    }
    return addons;
}

// Matches the slug exactly, letter case included. The pointer leads into the caller's vector, so
// it holds only while that vector lives and is not changed.
const TukuiAddon* findTukuiAddon(const std::vector<TukuiAddon>& addons, std::string_view slug) {
    const auto found = std::ranges::find(addons, slug, &TukuiAddon::slug);
    return found == addons.end() ? nullptr : &*found;
}

}  // namespace veltro::catalogue::sources
