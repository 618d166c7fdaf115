// Logins, signed download links and the registration page.
#include "catalogue/http/protocol_json.h"
#include "catalogue/http/replies.h"
#include "catalogue/http/routes.h"
#include "catalogue/site/html_text.h"
#include "util/logger.h"

namespace veltro::catalogue {
namespace {

// Sent when a login lacks a parameter altogether. A parameter that is present but empty passes
// that check and goes on to the account code.
constexpr const char* kMissingField = "参数不全";
constexpr const char* kServerFault = "服务器出错，请稍后再试";
constexpr const char* kHtml = "text/html; charset=utf-8";

// The one page behind the form, its errors and its success message: only the notice differs, and
// an empty one leaves its paragraph out. The notice is escaped here, so callers pass plain text,
// never markup.
std::string registrationPage(std::string_view notice) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>注册账号</title>\n</head>\n<body>\n<h1>注册账号</h1>\n";
    if (!notice.empty()) page += "<p class=\"notice\">" + escapeHtml(notice) + "</p>\n";
    // The form posts back to the path it was served from. Its length limits act in the browser
    // only; the POST handler hands on the values as they arrive.
    page +=
        "<form method=\"post\" action=\"/bbs/user/register.html\">\n"
        "<p><label>用户名 <input name=\"userName\" maxlength=\"32\" required></label></p>\n"
        "<p><label>密码 <input name=\"password\" type=\"password\" minlength=\"8\" "
        "required></label></p>\n"
        "<p><button type=\"submit\">注册</button></p>\n</form>\n"
        "<p>用户名 1 至 32 个字符，密码至少 8 个字符。</p>\n</body>\n</html>\n";
    return page;
}

}  // namespace

void registerAccountRoutes(httplib::Server& server, Service& s) {
    // The handlers keep a reference to the service, so it must outlive the server's use of these
    // routes.
    server.Post(
        exactRoute("/app/login"), [&s](const httplib::Request& req, httplib::Response& res) {
            const auto fault = s.fault("app/login");
            if (!req.has_param("userName") || !req.has_param("password")) {
                return replyEnvelope(res, fault, "", 1, kMissingField);
            }
            // Leased only after the parameters are found present, so an incomplete request takes
            // no store.
            auto store = s.stores.lease();
            if (!store) {
                log::error("login: {}", store.error().text());
                return replyEnvelope(res, fault, "", 1, kServerFault);
            }
            auto token = s.accounts.login(**store, req.get_param_value("userName"),
                                          req.get_param_value("password"), clientOf(s, req));
            if (!token) {
                // An error carries two texts: the detail goes to the log, the message to the
                // client. One without detail is not logged but still counts as a failed login,
                // unlike the two early returns above.
                if (!token.error().detail.empty()) log::error("login: {}", token.error().detail);
                s.metrics.failedLogin();
                return replyEnvelope(res, fault, "", 1, token.error().message);
            }
            replyEnvelope(res, fault, *token);
        });

    server.Post(exactRoute("/app/addons/get_signed_url"), [&s](const httplib::Request& req,
                                                               httplib::Response& res) {
        const auto fault = s.fault("app/addons/get_signed_url");
        // The whole header value is the token, with no scheme word stripped; without the header it
        // is an empty string.
        const std::string token = req.get_header_value("Authorization");
        // Read once, before the database is asked, so a token's remembered time never starts later
        // than the check that proved it.
        const std::int64_t now = s.clock();
        // Asked of the database once a second per token (token_cache.h).
        auto known = [&]() -> std::expected<bool, Error> {
            if (s.tokens.validLately(token, now)) return true;
            auto store = s.stores.lease();
            if (!store) return std::unexpected(store.error());
            auto valid = s.accounts.tokenValid(**store, token);
            // Only a valid answer is remembered: a refused token or a failed query is asked again
            // at the next request.
            if (valid && *valid) s.tokens.remember(token, now);
            return valid;
        }();
        if (!known) {
            log::error("signed link: {}", known.error().text());
            return replyEnvelope(res, fault, "", 1, kServerFault);
        }
        if (!*known) return replyEnvelope(res, fault, "", 1, "登陆已失效,请重新登陆");
        const std::string url = req.get_param_value("url");
        const std::string prefix = s.base + "files/";
        // The prefix ends in "/", which ".zip" does not contain, so the two cannot overlap and the
        // length subtracted below cannot wrap. With nothing between them the name is empty.
        if (url.starts_with(prefix) && url.ends_with(".zip")) {
            // After the prefix, "Foo%20Bar.zip" gives the name "Foo Bar". The false keeps a "+" as
            // a plus instead of turning it into a space.
            const std::string name = httplib::detail::decode_url(
                url.substr(prefix.size(), url.size() - prefix.size() - 4), false);
            // The add-on from the lists' copy, as the player found its address there.
            auto lists = s.addonLists.current(s.stores, s.base, s.clock());
            if (!lists) {
                log::error("signed link: {}", lists.error().text());
                return replyEnvelope(res, fault, "", 1, kServerFault);
            }
            // Points into the shared copy, so it is good only while `lists` is held.
            const ListedAddon* addon = (*lists)->named(name);
            // Different spellings can decode to one name, so the address must also equal the
            // listed one exactly. The path signed comes from the list, not from the request.
            if (addon && addon->downloadUrl == url) {
                return replyEnvelope(res, fault,
                                     s.signer.sign(url, addon->downloadPath, s.nowSeconds()));
            }
        }
        replyEnvelope(res, fault, "", 1, "资源不存在");
    });

    server.Get(exactRoute("/bbs/user/register.html"),
               [](const httplib::Request&, httplib::Response& res) {
                   // Needs no store, so the form is shown even when the database cannot be
                   // reached.
                   res.set_content(registrationPage(""), kHtml);
               });
    server.Post(exactRoute("/bbs/user/register.html"), [&s](const httplib::Request& req,
                                                            httplib::Response& res) {
        auto store = s.stores.lease();
        if (!store) {
            log::error("register: {}", store.error().text());
            res.status = 500;
            return res.set_content(registrationPage(kServerFault), kHtml);
        }
        // A field left out arrives as an empty string, since nothing here tests for it as the
        // login does; registerUser decides on it.
        auto made = s.accounts.registerUser(**store, req.get_param_value("userName"),
                                            req.get_param_value("password"), clientOf(s, req));
        if (!made) {
            if (!made.error().detail.empty()) log::error("register: {}", made.error().detail);
            res.status = 400;
            return res.set_content(registrationPage(made.error().message), kHtml);
        }
        res.set_content(registrationPage("注册成功，请在 Veltro 中登录。"), kHtml);
    });
}

}  // namespace veltro::catalogue
