// Signed archive downloads and covers: streamed from the file store, with a length, an ETag
// and byte ranges.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>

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

// One open file shared by the provider's calls; closed when the answer is done.
struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

void streamFile(const std::filesystem::path& path, const std::string& sha256,
                const char* contentType, const httplib::Request& req, httplib::Response& res) {
    auto file = std::make_shared<OpenFile>();
    file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (file->fd < 0 || ::fstat(file->fd, &info) != 0) {
        res.status = 404;
        return res.set_content("no such file\n", kText);
    }
    const std::string etag = "\"" + sha256 + "\"";
    res.set_header("ETag", etag);
    res.set_header("Accept-Ranges", "bytes");
    if (req.get_header_value("If-None-Match") == etag) {
        res.status = 304;
        return;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    // cpp-httplib answers a Range request from the provider with 206 and the range's length.
    res.set_content_provider(
        size, contentType, [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            char buffer[1 << 16];
            const std::size_t want = std::min(length, sizeof buffer);
            const ssize_t n = ::pread(file->fd, buffer, want, static_cast<off_t>(offset));
            if (n <= 0) return false;
            return sink.write(buffer, static_cast<std::size_t>(n));
        });
}

std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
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
        if (!addon || !s.files.has(addon->archiveSha256)) {
            return replyBytes(res, fault, "no such archive\n", kText, 404);
        }
        s.metrics.download();
        const auto path = s.files.pathOf(addon->archiveSha256);
        // A fault shapes a whole body in memory; only the tests ask for one.
        if (fault) return replyBytes(res, fault, readWhole(path), "application/zip");
        streamFile(path, addon->archiveSha256, "application/zip", req, res);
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
        if (!record || !*record || (*record)->kind != "cover" || !s.files.has(sha256)) {
            return replyBytes(res, fault, "no such cover\n", "text/plain", 404);
        }
        if (fault) {
            return replyBytes(res, fault, readWhole(s.files.pathOf(sha256)), "image/png");
        }
        streamFile(s.files.pathOf(sha256), sha256, "image/png", req, res);
    });
}

}  // namespace veltro::catalogue
