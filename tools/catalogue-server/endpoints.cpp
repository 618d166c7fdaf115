/*
 * Maps HTTP requests onto lookups in one shared Service and turns the results into replies. The
 * JSON endpoints come from a table that pairs a path with a handler, while files, covers, pages
 * and fault control register their own lambdas. Apart from fault control, a request first has the
 * fault for its route looked up, and the handler passes it on with the answer to replyEnvelope or
 * replyBytes. Downloads take two steps: the signing endpoint signs only a URL that equals an
 * add-on's download link, and the file route then checks that signature against the path it
 * received.
 */
#include "endpoints.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "pages.h"
#include "replies.h"
#include "util/logger.h"

namespace veltro::catalogue {
namespace {

using json = nlohmann::ordered_json;

// addonsInCategory tests for these two ids before it looks at the categories, so a category stored
// with id -1 or -2 could not be listed by its own id.
constexpr std::int64_t kRecommended = -1;
constexpr std::int64_t kLatest = -2;
constexpr std::size_t kLatestCount = 20;

// The links we hand out point at the address the request reached, so they work on any port.
std::string baseUrl(const httplib::Request& req) {
    // The trailing slash is part of the contract: callers append "files/..." or "covers/..."
    // without a leading one.
    return "http://127.0.0.1:" + std::to_string(req.local_port) + "/";
}

std::string replaceBase(std::string text, const std::string& base) {
    static constexpr std::string_view kMarker = "{base}";
    for (auto at = text.find(kMarker); at != std::string::npos; at = text.find(kMarker, at)) {
        text.replace(at, kMarker.size(), base);
        // Resuming behind the inserted text means the base itself is never searched, so the loop
        // ends whatever the base contains.
        at += base.size();
    }
    return text;
}

// Works byte by byte, so a UTF-8 character of three bytes becomes three escapes. A slash is
// escaped too, which keeps a file name within one path segment.
std::string percentEncode(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (char raw : text) {
        // The shift and the table lookup need an unsigned value: where char is signed, byte 0xE5
        // would be negative and index before kDigits. As unsigned it gives 14 and 5, hence "%E5".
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

// cpp-httplib routes are regular expressions; this one matches `path` and nothing else.
std::string exactRoute(std::string_view path) {
    static constexpr std::string_view kSpecial = R"(\^$.|?*+()[]{})";
    std::string pattern;
    for (char ch : path) {
        // Without the backslash, the dot in "/a.b" would match any character, so "/axb" would
        // reach the same route.
        if (kSpecial.find(ch) != std::string_view::npos) pattern.push_back('\\');
        pattern.push_back(ch);
    }
    return pattern;
}

// The unescaped path, which is how cpp-httplib presents it in req.path when the link is fetched.
// The signature is made over this spelling and checked against that one, so the two must stay
// equal. For an archive named "a b.zip" this is "/files/a b.zip", while downloadUrl ends in
// "files/a%20b.zip".
std::string downloadPath(const Addon& addon) { return "/files/" + archiveFileName(addon); }

std::string downloadUrl(const std::string& base, const Addon& addon) {
    return base + "files/" + percentEncode(archiveFileName(addon));
}

// Accepts a whole decimal integer that fits 64 bits and gives nullopt for anything else, including
// empty text. The plus sign is dropped by hand because from_chars does not accept one: "+5" gives
// 5 and "-2" gives -2.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::int64_t value = 0;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // For "12a" from_chars reports success and stops at the "a", so only the comparison of end
    // with the end of the text rejects it.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Changes A to Z only and ignores the locale, so the bytes of multi-byte UTF-8 characters pass
// through intact.
std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (auto& ch : out) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

// Every inner brace is a pair starting with a string, so nlohmann builds an object rather than an
// array, and ordered_json keeps the keys in the order written.
json categoryJson(const Category& c) {
    return {{"id", c.id},     {"turn", c.turn},       {"detail", c.detail},
            {"name", c.name}, {"appName", c.appName}, {"parent", c.parent}};
}

// The "path" sent here is unsigned. A client has to post it back unchanged to get_signed_url to
// receive a link the file route accepts. An add-on without a cover gets an empty string instead of
// a link that ends at "covers/".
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
            {"cover", a.cover.empty() ? std::string() : base + "covers/" + a.cover},
            {"pv", a.pv},
            {"isNice", a.isNice}};
}

json addonsJson(const std::string& base, const std::vector<const Addon*>& addons) {
    // Starting from an explicit array makes an empty result "[]"; a default-constructed value
    // would be written as null.
    json list = json::array();
    for (const auto* addon : addons) list.push_back(addonJson(base, *addon));
    return list;
}

// The returned pointers refer into data.addons and stay valid only while that vector is left
// unchanged. An id that matches nothing gives an empty list, not an error.
std::vector<const Addon*> addonsInCategory(const CatalogueData& data, std::int64_t id) {
    std::vector<const Addon*> found;
    if (id == kRecommended) {
        for (const auto& addon : data.addons) {
            if (addon.recommended) found.push_back(&addon);
        }
        return found;
    }
    if (id == kLatest) {
        for (const auto& addon : data.addons) found.push_back(&addon);
        // Newest first. The stable sort keeps add-ons with equal createTime in the order of the
        // data folder, so the cut below gives the same result on each call.
        std::stable_sort(found.begin(), found.end(), [](const Addon* a, const Addon* b) {
            return a->createTime > b->createTime;
        });
        if (found.size() > kLatestCount) found.resize(kLatestCount);
        return found;
    }
    // A top-level category lists its own add-ons and those of its sub-categories.
    std::vector<std::int64_t> ids{id};
    // Goes one level down and no further. With id 3 and categories 7 and 8 whose parent is 3, ids
    // becomes {3, 7, 8}. Id 0 is left out because 0 is the default parent, and it would otherwise
    // pull in every category without one.
    for (const auto& category : data.categories) {
        if (category.parent == id && id != 0) ids.push_back(category.id);
    }
    for (const auto& addon : data.addons) {
        // Each add-on is tested once as a whole, so one that sits in both a category and its
        // sub-category is still listed once.
        bool listed = std::any_of(
            addon.categories.begin(), addon.categories.end(),
            [&](std::int64_t c) { return std::find(ids.begin(), ids.end(), c) != ids.end(); });
        if (listed) found.push_back(&addon);
    }
    return found;
}

// Finds the keyword anywhere in the name or the brief, ignoring ASCII case. An empty keyword would
// match every add-on, so listByKeyword turns it away first.
std::vector<const Addon*> addonsByKeyword(const CatalogueData& data, std::string_view keyword) {
    const std::string needle = asciiLower(keyword);
    std::vector<const Addon*> found;
    for (const auto& addon : data.addons) {
        if (asciiLower(addon.name).find(needle) != std::string::npos ||
            asciiLower(addon.brief).find(needle) != std::string::npos) {
            found.push_back(&addon);
        }
    }
    return found;
}

// `names` holds "NAME-VERSION" items joined with ","; the version follows the last hyphen.
// The answer lists the catalogue add-ons that are newer than the version sent.
std::vector<const Addon*> addonsNewerThan(const CatalogueData& data, std::string_view names) {
    std::vector<const Addon*> found;
    while (!names.empty()) {
        const auto comma = names.find(',');
        std::string_view item = names.substr(0, comma);
        // When no comma is left the rest becomes empty, which ends the loop after the last item.
        // "A-3,B" is handled as "A-3" and then "B".
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
        std::string_view name = item;
        std::int64_t version = 0;
        if (const auto hyphen = item.rfind('-'); hyphen != std::string_view::npos) {
            // The split happens only when a number follows the hyphen. "Big-Bag-12" gives the name
            // "Big-Bag" and version 12; "Big-Bag" stays whole with version 0, so an add-on of that
            // name is listed if its version is above 0.
            if (auto parsed = parseInteger(item.substr(hyphen + 1))) {
                name = item.substr(0, hyphen);
                version = *parsed;
            }
        }
        const std::string key = asciiLower(name);
        for (const auto& addon : data.addons) {
            // An equal version does not count as newer. The search through found keeps repeated
            // names from listing an add-on twice: with version 3 in the catalogue, "A-1,A-2"
            // yields it once.
            if (asciiLower(addon.name) == key && addon.version > version &&
                std::find(found.begin(), found.end(), &addon) == found.end()) {
                found.push_back(&addon);
            }
        }
    }
    return found;
}

json advertisementJson(const std::string& base, const Advertisement& a) {
    return {{"id", a.id},
            {"ad_type", a.adType},
            {"is_online", a.isOnline},
            {"code", replaceBase(a.code, base)},
            {"name", a.name},
            {"source", a.source},
            {"create_at", a.createAt}};
}

json updateJson(const std::string& base, const AppUpdate& u) {
    return {{"id", u.id},
            {"versionCode", u.versionCode},
            {"comment", u.comment},
            {"downloadUrl", replaceBase(u.downloadUrl, base)},
            {"versionName", u.versionName},
            {"webUrl", replaceBase(u.webUrl, base)},
            {"createTime", u.createTime},
            {"forceUp", u.forceUp}};
}

// The text becomes the body of the 403 reply for a refused download. The switch has no default, so
// a compiler can warn when a Verdict is added without a text here.
const char* verdictText(LinkSigner::Verdict verdict) {
    switch (verdict) {
        case LinkSigner::Verdict::Valid:
            return "valid";
        case LinkSigner::Verdict::Missing:
            return "download link is not signed";
        case LinkSigner::Verdict::Bad:
            return "download link signature is not valid";
        case LinkSigner::Verdict::Expired:
            return "download link has expired";
    }
    return "";
}

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kMissingField = "参数不全";

// Each catalogue handler answers through `fault`, the fault set for its route.
using CatalogueHandler = void (*)(Service& s, const std::optional<Fault>& fault,
                                  const httplib::Request& req, httplib::Response& res);

void moduleList(Service& s, const std::optional<Fault>& fault, const httplib::Request&,
                httplib::Response& res) {
    json list = json::array();
    for (const auto& category : s.data.categories) list.push_back(categoryJson(category));
    replyEnvelope(res, fault, std::move(list));
}

void listByModuleId(Service& s, const std::optional<Fault>& fault, const httplib::Request& req,
                    httplib::Response& res) {
    // A missing field reads as an empty string, which parseInteger refuses, so absent and
    // malformed ids share this error. A well-formed id that no category uses is answered normally,
    // with an empty list.
    auto id = parseInteger(req.get_param_value("module_id"));
    if (!id) return replyEnvelope(res, fault, json::array(), 1, "分类不存在");
    replyEnvelope(res, fault, addonsJson(baseUrl(req), addonsInCategory(s.data, *id)));
}

void listByKeyword(Service& s, const std::optional<Fault>& fault, const httplib::Request& req,
                   httplib::Response& res) {
    const std::string keyword = req.get_param_value("keyword");
    if (keyword.empty()) return replyEnvelope(res, fault, json::array(), 1, kMissingField);
    replyEnvelope(res, fault, addonsJson(baseUrl(req), addonsByKeyword(s.data, keyword)));
}

void listByNames(Service& s, const std::optional<Fault>& fault, const httplib::Request& req,
                 httplib::Response& res) {
    // Missing or empty names are no error here: addonsNewerThan never enters its loop and the
    // client gets an empty list.
    const std::string names = req.get_param_value("names");
    replyEnvelope(res, fault, addonsJson(baseUrl(req), addonsNewerThan(s.data, names)));
}

// The token is checked before the URL, so a client that is not logged in learns nothing about
// which links exist.
void signedUrl(Service& s, const std::optional<Fault>& fault, const httplib::Request& req,
               httplib::Response& res) {
    if (!s.accounts.knowsToken(req.get_header_value("Authorization"))) {
        return replyEnvelope(res, fault, "", 1, "登陆已失效,请重新登陆");
    }
    const std::string base = baseUrl(req);
    const std::string url = req.get_param_value("url");
    for (const auto& addon : s.data.addons) {
        // The comparison is exact, escapes and port included, so the client must send the "path"
        // of a listing as it received it. No other URL gets signed.
        if (downloadUrl(base, addon) != url) continue;
        // The link carries the escaped url, but the signature covers the unescaped downloadPath
        // that the file route will see.
        return replyEnvelope(res, fault, s.signer.sign(url, downloadPath(addon), s.now()));
    }
    replyEnvelope(res, fault, "", 1, "资源不存在");
}

void advertisementByName(Service& s, const std::optional<Fault>& fault, const httplib::Request& req,
                         httplib::Response& res) {
    auto it = s.data.advertisements.find(req.get_param_value("name"));
    if (it == s.data.advertisements.end()) {
        return replyEnvelope(res, fault, nullptr, 1, "广告不存在");
    }
    replyEnvelope(res, fault, advertisementJson(baseUrl(req), it->second));
}

void updateCheck(Service& s, const std::optional<Fault>& fault, const httplib::Request& req,
                 httplib::Response& res) {
    replyEnvelope(res, fault, updateJson(baseUrl(req), s.data.update));
}

void login(Service& s, const std::optional<Fault>& fault, const httplib::Request& req,
           httplib::Response& res) {
    // Only absence is caught here. Fields that are present but empty go on to accounts.login,
    // whose error text is shown to the client.
    if (!req.has_param("userName") || !req.has_param("password")) {
        return replyEnvelope(res, fault, "", 1, kMissingField);
    }
    auto token = s.accounts.login(req.get_param_value("userName"), req.get_param_value("password"));
    if (!token) return replyEnvelope(res, fault, "", 1, token.error().text());
    replyEnvelope(res, fault, *token);
}

enum class Method { Get, Post };

struct CatalogueRoute {
    Method method;
    std::string_view path;  // also the fault key, without the leading "/"
    CatalogueHandler handler;
};

// A new endpoint needs just a handler and a row here. The fault key follows from the path:
// "/app/login" is addressed as "app/login".
constexpr CatalogueRoute kCatalogueRoutes[] = {
    {Method::Get, "/app/addons/get_module_list", moduleList},
    {Method::Post, "/app/addons/get_list_by_module_id", listByModuleId},
    {Method::Post, "/app/addons/get_list_by_keyword", listByKeyword},
    {Method::Post, "/app/addons/get_list_by_names", listByNames},
    {Method::Post, "/app/addons/get_signed_url", signedUrl},
    {Method::Post, "/adv/get_by_name", advertisementByName},
    {Method::Get, "/update/check/PC-mac", updateCheck},
    {Method::Post, "/app/login", login},
};

void registerCatalogue(httplib::Server& server, Service& s) {
    for (const auto& route : kCatalogueRoutes) {
        // The key and the handler are copied into the lambda because it lives on in the server
        // after the loop; the Service is held by reference.
        auto serve = [&s, key = std::string(route.path.substr(1)), handler = route.handler](
                         const httplib::Request& req, httplib::Response& res) {
            // The fault is looked up for each request, so a table changed through /__faults takes
            // effect without registering the routes again.
            handler(s, s.faults.find(key), req, res);
        };
        if (route.method == Method::Post) {
            server.Post(exactRoute(route.path), serve);
        } else {
            server.Get(exactRoute(route.path), serve);
        }
    }
}

void registerFiles(httplib::Server& server, Service& s) {
    // GET and HEAD (cpp-httplib answers HEAD from the GET handler, with the same length).
    server.Get(R"(/files/([^/]+))", [&s](const httplib::Request& req, httplib::Response& res) {
        // A fault for one archive wins over the general one: "files/NAME.zip" is tried first, then
        // "files".
        auto fault = s.faults.find("files/" + req.matches[1].str());
        if (!fault) fault = s.faults.find("files");
        // The signature is checked before the archive is looked up, so an unsigned request gets
        // 403 whether or not the archive exists.
        auto verdict = s.signer.check(req.path, req.get_param_value("expires"),
                                      req.get_param_value("signature"), s.now());
        if (verdict != LinkSigner::Verdict::Valid) {
            return replyBytes(res, fault, std::string(verdictText(verdict)) + "\n",
                              "text/plain; charset=utf-8", 403);
        }
        auto it = s.archives.find(req.matches[1].str());
        if (it == s.archives.end()) {
            return replyBytes(res, fault, "no such archive\n", "text/plain; charset=utf-8", 404);
        }
        replyBytes(res, fault, it->second, "application/zip");
    });

    // The size suffix is matched but not used: "/covers/bag-120" and "/covers/bag" both look up
    // "bag" and get the same PNG.
    server.Get(R"(/covers/([A-Za-z0-9_]+)(?:-(\d+))?)",
               [&s](const httplib::Request& req, httplib::Response& res) {
                   auto fault = s.faults.find("covers");
                   auto it = s.data.covers.find(req.matches[1].str());
                   if (it == s.data.covers.end()) {
                       return replyBytes(res, fault, "no such cover\n", "text/plain", 404);
                   }
                   replyBytes(res, fault, it->second, "image/png");
               });
}

void registerPages(httplib::Server& server, Service& s) {
    server.Get(R"(/topic/(\d+)-1)", [&s](const httplib::Request& req, httplib::Response& res) {
        auto fault = s.faults.find("pages");
        // The pattern guarantees digits but not their number, so an id too large for 64 bits comes
        // back as nullopt and ends in the 404 below. "/topic/42-1" gives 42.
        auto id = parseInteger(req.matches[1].str());
        auto page = id ? topicPage(s.data, *id) : std::nullopt;
        if (!page)
            return replyBytes(res, fault, "<!DOCTYPE html>\n<p>没有这个主题</p>\n", kHtml, 404);
        replyBytes(res, fault, *page, kHtml);
    });

    for (std::string_view path : sitePagePaths()) {
        server.Get(exactRoute(path), [&s](const httplib::Request& req, httplib::Response& res) {
            auto fault = s.faults.find("pages");
            // Asks for the page by the request's own path, so the lambda need not keep the loop's
            // string_view.
            auto page = sitePage(s.data, req.path);
            if (!page)
                return replyBytes(res, fault, "<!DOCTYPE html>\n<p>没有这个页面</p>\n", kHtml, 404);
            replyBytes(res, fault, *page, kHtml);
        });
    }
}

// Tests flip faults while the server runs: POST replaces the table, DELETE clears it.
void registerFaultControl(httplib::Server& server, Service& s) {
    // The control replies are written straight to the response and consult no fault, so a fault
    // set for other routes cannot block the way to clear it.
    server.Get("/__faults", [&s](const httplib::Request&, httplib::Response& res) {
        res.set_content(s.faults.toJson().dump(), "application/json");
    });
    server.Post("/__faults", [&s](const httplib::Request& req, httplib::Response& res) {
        // The false argument turns off exceptions: a malformed body yields a discarded value,
        // which is reported below as a 400.
        json table = json::parse(req.body, nullptr, false);
        auto replaced = table.is_discarded()
                            ? std::expected<void, Error>(std::unexpected(Error("body is not JSON")))
                            : s.faults.replace(table);
        if (!replaced) {
            res.status = 400;
            res.set_content(json{{"error", replaced.error().text()}}.dump(), "application/json");
            return;
        }
        res.set_content(s.faults.toJson().dump(), "application/json");
    });
    server.Delete("/__faults", [&s](const httplib::Request&, httplib::Response& res) {
        s.faults.clear();
        res.set_content("{}", "application/json");
    });
}

}  // namespace

// Call this before the server starts to listen, so that all routes are in place for the first
// request.
void registerEndpoints(httplib::Server& server, Service& service) {
    registerCatalogue(server, service);
    registerFiles(server, service);
    registerPages(server, service);
    registerFaultControl(server, service);
    // One line per request. The path only: signed query fields and form bodies stay out.
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        log::info("{} {} {} {}", req.method, req.path, res.status,
                  res.get_header_value("Content-Length"));
    });
}

}  // namespace veltro::catalogue
