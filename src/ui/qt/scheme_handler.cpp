/*
 * Serves a window's page and its resources to the web engine under the program's own URL scheme. A
 * request enters at requestStarted(), where itemName() turns the URL into a name; the answer is
 * then either the stored document or what load() gets from the provider. Both end in reply(),
 * which hands the bytes to the job as a readable device. The document has to be set before the
 * page is navigated to, since it is read when the request arrives.
 */
#include "ui/qt/scheme_handler.h"

#include "util/logger.h"

#include <QBuffer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace veltro::ui::qt {
namespace {

// Compares name endings, case included: "a.woff2" passes over ".woff" and matches ".woff2", while
// "A.PNG" gets the fallback type.
QByteArray mimeType(std::string_view name) {
    struct Type {
        std::string_view extension;
        const char* mime;
    };
    // Engine scripts (.tis) are the view's JavaScript.
    static constexpr Type kTypes[] = {
        {".html", "text/html"},     {".htm", "text/html"},       {".css", "text/css"},
        {".js", "text/javascript"}, {".tis", "text/javascript"}, {".json", "application/json"},
        {".png", "image/png"},      {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},      {".svg", "image/svg+xml"},   {".ico", "image/x-icon"},
        {".webp", "image/webp"},    {".woff", "font/woff"},      {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},       {".txt", "text/plain"},
    };
    for (const auto& t : kTypes) {
        if (name.size() >= t.extension.size() &&
            name.substr(name.size() - t.extension.size()) == t.extension) {
            return t.mime;
        }
    }
    return "application/octet-stream";
}

void reply(QWebEngineUrlRequestJob* job, QByteArray mime, QByteArray bytes) {
    auto* buffer = new QBuffer(job);  // the job owns it and outlives the read
    buffer->setData(std::move(bytes));
    buffer->open(QIODevice::ReadOnly);
    job->reply(mime, buffer);
}

}  // namespace

// Host syntax gives these URLs a host part, which itemName() compares with "app".
void registerAppScheme() {
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

std::optional<std::string> SchemeHandler::itemName(const QUrl& url) {
    if (url.scheme() != QLatin1String(kScheme) || url.host() != QLatin1String("app"))
        return std::nullopt;
    return url.path(QUrl::FullyDecoded).mid(1).toStdString();
}

std::optional<std::string> SchemeHandler::load(const QUrl& url) const {
    const std::optional<std::string> name = itemName(url);
    // A missing provider counts as a name not found, so it is logged and the request fails.
    std::optional<std::string> bytes = name && m_provider ? m_provider(*name) : std::nullopt;
    if (!bytes) log::error("error: failed to load {}", url.toString().toStdString());
    return bytes;
}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const std::optional<std::string> name = itemName(url);
    if (name && name->empty()) {
        reply(job, "text/html; charset=utf-8", m_document);
        return;
    }
    const std::optional<std::string> bytes = load(url);
    if (!bytes) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // load() yields bytes only for a URL that itemName() accepts, so name holds a value here.
    reply(job, mimeType(*name), QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())));
}

}  // namespace veltro::ui::qt
