// Signed archive downloads and covers: streamed from the file store, with a length, an ETag
// and byte ranges.
#include <chrono>
#include <string>

#include "catalogue/http/replies.h"
#include "catalogue/http/routes.h"
#include "util/logger.h"

namespace veltro::catalogue {
namespace {

constexpr const char* kText = "text/plain; charset=utf-8";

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

// Streams a stored file with its length, an ETag and ranges; reads from the store as the
// connection takes the bytes, so a file is never held whole.
void streamFile(const Service& s, const std::string& sha256, const char* contentType,
                const char* missing, const httplib::Request& req, httplib::Response& res) {
    auto size = s.files.sizeOf(sha256);
    if (!size) {
        log::error("download: {}", size.error().text());
        res.status = 503;
        return res.set_content("the file store cannot be reached, try again later\n", kText);
    }
    if (!*size) {
        res.status = 404;
        return res.set_content(missing, kText);
    }
    const std::string etag = "\"" + sha256 + "\"";
    res.set_header("ETag", etag);
    res.set_header("Accept-Ranges", "bytes");
    if (req.get_header_value("If-None-Match") == etag) {
        res.status = 304;
        return;
    }
    // cpp-httplib answers a Range request from the provider with 206 and the range's length;
    // it asks for the rest from `offset`, so one call reads all of it.
    res.set_content_provider(
        static_cast<std::size_t>(**size), contentType,
        [&s, sha256](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            auto read = s.files.readRange(
                sha256, static_cast<std::int64_t>(offset), static_cast<std::int64_t>(length),
                [&sink](std::string_view piece) { return sink.write(piece.data(), piece.size()); });
            if (!read) log::error("download: {}", read.error().text());
            return read.has_value();
        });
}

std::expected<std::string, Error> readWhole(const Files& files, const std::string& sha256) {
    auto size = files.sizeOf(sha256);
    if (!size) return std::unexpected(size.error());
    std::string bytes;
    auto read = files.readRange(sha256, 0, size->value_or(0), [&bytes](std::string_view piece) {
        bytes.append(piece);
        return true;
    });
    if (!read) return std::unexpected(read.error());
    return bytes;
}

}  // namespace

void registerFileRoutes(httplib::Server& server, Service& s) {
    // GET and HEAD (cpp-httplib answers HEAD from the GET handler, with the same length).
    server.Get(R"(/files/([^/]+))", [&s](const httplib::Request& req, httplib::Response& res) {
        auto fault = s.fault("files/" + req.matches[1].str());
        if (!fault) fault = s.fault("files");
        auto verdict = s.signer.check(req.path, req.get_param_value("expires"),
                                      req.get_param_value("signature"), s.nowSeconds());
        if (verdict != LinkSigner::Verdict::Valid) {
            return replyBytes(res, fault, std::string(verdictText(verdict)) + "\n", kText, 403);
        }
        const std::string file = req.matches[1].str();
        std::optional<Addon> addon;
        if (file.ends_with(".zip")) {
            auto store = s.stores.lease();
            if (!store) {
                log::error("download: {}", store.error().text());
                return replyBytes(res, fault, "server error\n", kText, 500);
            }
            auto found = (*store)->addonByName(file.substr(0, file.size() - 4));
            if (found && *found) addon = std::move(**found);
        }
        if (!addon) return replyBytes(res, fault, "no such archive\n", kText, 404);
        s.metrics.download();
        // A fault shapes a whole body in memory; only the tests ask for one.
        if (fault) {
            auto bytes = readWhole(s.files, addon->archiveSha256);
            if (!bytes) return replyBytes(res, fault, "server error\n", kText, 500);
            return replyBytes(res, fault, *bytes, "application/zip");
        }
        if (s.downloads == Downloads::Redirect) {
            auto expires = parseInteger(req.get_param_value("expires"));
            auto lifetime = redirectLifetime(expires.value_or(0), s.nowSeconds());
            if (!lifetime) return replyBytes(res, fault, "download link has expired\n", kText, 403);
            auto direct = s.files.directUrl(
                addon->archiveSha256, *lifetime,
                std::chrono::system_clock::time_point(std::chrono::seconds(s.nowSeconds())));
            if (!direct) {
                log::error("download: {}", direct.error().text());
                return replyBytes(res, fault, "the file store cannot be reached, try again later\n",
                                  kText, 503);
            }
            if (*direct) {
                res.set_redirect(**direct, 302);
                return;
            }
        }
        streamFile(s, addon->archiveSha256, "application/zip", "no such archive\n", req, res);
    });

    server.Get(R"(/covers/([0-9a-f]{64})(?:-(\d+))?)", [&s](const httplib::Request& req,
                                                            httplib::Response& res) {
        const auto fault = s.fault("covers");
        const std::string sha256 = req.matches[1].str();
        // Only a file recorded as a cover: an archive's digest must not open a
        // way around the signed links.
        auto store = s.stores.lease();
        auto record =
            store ? (*store)->file(sha256)
                  : std::expected<std::optional<StoredFile>, Error>(std::unexpected(store.error()));
        if (!record || !*record || (*record)->kind != "cover") {
            return replyBytes(res, fault, "no such cover\n", "text/plain", 404);
        }
        if (fault) {
            auto bytes = readWhole(s.files, sha256);
            if (!bytes) return replyBytes(res, fault, "server error\n", kText, 500);
            return replyBytes(res, fault, *bytes, "image/png");
        }
        streamFile(s, sha256, "image/png", "no such cover\n", req, res);
    });
}

}  // namespace veltro::catalogue
