/*
 * Turns stored records into the JSON the client reads and builds the download links that go into
 * it. `base` is put in front of file and cover paths as it is, so it has to end with "/". Adverts
 * and updates take it in through replaceBase, add-ons through downloadUrl. The ordered JSON type
 * keeps the keys as written here, so moving a line changes the output.
 */
#include "catalogue/http/protocol_json.h"

namespace veltro::catalogue {
namespace {

using json = nlohmann::ordered_json;

// Stored texts may name the service's own address as "{base}".
std::string replaceBase(std::string text, const std::string& base) {
    static constexpr std::string_view kMarker = "{base}";
    for (auto at = text.find(kMarker); at != std::string::npos; at = text.find(kMarker, at)) {
        text.replace(at, kMarker.size(), base);
        // Goes on after the inserted text, so a base that itself held the marker could not loop
        // forever: with a 10-character base put in at 0, the next search starts at 10.
        at += base.size();
    }
    return text;
}

}  // namespace

std::string percentEncode(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (char raw : text) {
        // Made unsigned first: where char is signed, a byte such as 0xC3 would be negative and its
        // shift would index outside kDigits. 0xC3 gives 12 and 3, so "%C3".
        const auto ch = static_cast<unsigned char>(raw);
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
            ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            out.push_back(static_cast<char>(ch));
        } else {
            out.push_back('%');
            out.push_back(kDigits[ch >> 4]);
            out.push_back(kDigits[ch & 0x0f]);
        }
    }
    return out;
}

std::string archiveFileName(const Addon& addon) { return addon.name + ".zip"; }
// Not encoded, unlike downloadUrl: for the name "a b" this gives "/files/a b.zip", while the link
// ends in "files/a%20b.zip".
std::string downloadPath(const Addon& addon) { return "/files/" + archiveFileName(addon); }
std::string downloadUrl(const std::string& base, const Addon& addon) {
    return base + "files/" + percentEncode(archiveFileName(addon));
}

json categoryJson(const Category& c) {
    return {{"id", c.id},     {"turn", c.turn},       {"detail", c.detail},
            {"name", c.name}, {"appName", c.appName}, {"parent", c.parent}};
}

json addonJson(const std::string& base, const Addon& a) {
    return {{"id", a.id},
            {"topicId", a.topicId},
            {"depand_id", a.depandId},
            {"path", downloadUrl(base, a)},
            {"interfaceVersion", a.interfaceVersion},
            {"author", a.author},
            {"type", a.type},
            {"version", a.version},
            {"createTime", a.createTime},
            {"name", a.name},
            {"brief", a.brief},
            {"cover", a.coverSha256.empty() ? std::string() : base + "covers/" + a.coverSha256},
            {"pv", a.pv},
            {"isNice", a.isNice}};
}

json advertJson(const std::string& base, const Advert& a) {
    return {{"id", a.id},
            {"ad_type", a.adType},
            {"is_online", a.isOnline},
            {"code", replaceBase(a.code, base)},
            {"name", a.name},
            {"source", a.source},
            {"create_at", a.createAt}};
}

json updateJson(const std::string& base, const AppUpdate& u) {
    return {{"id", 1},
            {"versionCode", u.versionCode},
            {"comment", u.comment},
            {"downloadUrl", replaceBase(u.downloadUrl, base)},
            {"versionName", u.versionName},
            {"webUrl", replaceBase(u.webUrl, base)},
            {"createTime", u.createTime},
            {"forceUp", u.forceUp}};
}

}  // namespace veltro::catalogue
