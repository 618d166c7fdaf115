/*
 * Builds the page's content policy and writes it into the HTML to be served. The engine options
 * decide the base policy; preparing a document then hashes its inline scripts, adds the hashes to
 * the script rule and inserts the policy as a meta element. Both steps use the same constant for
 * the start of the script rule, which is how the second finds its place in the first one's text.
 */
#include "ui/qt/document.h"

#include "ui/qt/bridge_source.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

namespace veltro::ui::qt {
namespace {

// The script rule's fixed start; the document's inline script hashes go right after it.
constexpr char kScriptSources[] = "script-src 'self' this:";

}  // namespace

QString contentSecurityPolicy(const EngineOptions& options) {
    // An option that is off leaves its string empty, so the rules simply lack that source. With
    // only scriptEval on, the script rule reads "script-src 'self' this: 'unsafe-eval'".
    const QString file = options.fileAccess ? QStringLiteral(" file:") : QString();
    const QString eval = options.scriptEval ? QStringLiteral(" 'unsafe-eval'") : QString();
    const QString net = options.socketIo ? QStringLiteral(" http: https: ws: wss:") : QString();
    QStringList rules{
        QStringLiteral("default-src 'self' this: data: blob:") + file,
        // The document's own inline scripts are allowed by their hashes (added when it is
        // served); markup inserted later cannot bring scripts or event handlers of its own.
        QString::fromLatin1(kScriptSources) + eval + file,
        QStringLiteral("style-src 'self' this: 'unsafe-inline'") + file,
        QStringLiteral("img-src 'self' this: data: blob: http: https:") + file,
        QStringLiteral("font-src 'self' this: data:") + file,
        QStringLiteral("media-src 'self' this: data: blob: http: https:") + file,
        QStringLiteral("connect-src 'self' this:") + net + file,
        QStringLiteral("frame-src 'self' this: about: data: http: https:") + file,
        QStringLiteral("object-src 'none'"),
    };
    return rules.join(QStringLiteral("; "));
}

QString inlineScriptHashes(const QByteArray& html) {
    // Group 1 holds the tag's attributes and group 2 the script's text; the lazy match ends each
    // script at its first closing tag.
    static const QRegularExpression script(
        QStringLiteral("<script(\\s[^>]*)?>(.*?)</script\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression source(QStringLiteral("\\ssrc\\s*="),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList hashes;
    const QString text = QString::fromUtf8(html);
    for (auto it = script.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).contains(source)) continue;
        // The browser hashes the exact text between the tags, so it must not be trimmed or
        // reformatted here.
        const QByteArray digest =
            QCryptographicHash::hash(m.captured(2).toUtf8(), QCryptographicHash::Sha256);
        const QString hash =
            QStringLiteral("'sha256-%1'").arg(QString::fromLatin1(digest.toBase64()));
        if (!hashes.contains(hash)) hashes << hash;
    }
    return hashes.join(u' ');
}

QByteArray prepareDocument(const std::string& html, const QString& basePolicy) {
    QByteArray doc(html.data(), static_cast<qsizetype>(html.size()));
    QString policy = basePolicy;
    const QString hashes = inlineScriptHashes(doc);
    if (!hashes.isEmpty()) {
        // The base policy must contain this exact text, or the replacement finds nothing and the
        // hashes are not added.
        const QString scriptSources = QString::fromLatin1(kScriptSources);
        policy.replace(scriptSources, scriptSources + u' ' + hashes);
    }
    QString policyAttr = policy;
    // Ampersands go first; otherwise the one in a fresh &quot; would be escaped again.
    policyAttr.replace(u'&', QStringLiteral("&amp;")).replace(u'"', QStringLiteral("&quot;"));
    const QByteArray meta =
        (QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"") + policyAttr +
         QStringLiteral("\">"))
            .toUtf8();
    static const QRegularExpression doctype(QStringLiteral("^\\s*<!doctype[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    // A doctype is found only if it ends within the first 256 bytes. The insert position counts
    // UTF-8 bytes, leading blanks included: 15 for "<!DOCTYPE html>", 0 without a doctype.
    const QRegularExpressionMatch m = doctype.match(QString::fromUtf8(doc.left(256)));
    const qsizetype at = m.hasMatch() ? m.captured(0).toUtf8().size() : 0;
    doc.insert(at, meta);
    return doc;
}

QString bridgeScript() { return QString::fromUtf8(kBridgeSource); }

}  // namespace veltro::ui::qt
