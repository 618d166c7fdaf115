#include "ui/qt/document.h"

#include "ui/qt/bridge_source.h"

#include <QRegularExpression>
#include <QStringList>

namespace veltro::ui::qt {

QString contentSecurityPolicy(const EngineOptions& options) {
    const QString file = options.fileAccess ? QStringLiteral(" file:") : QString();
    const QString eval = options.scriptEval ? QStringLiteral(" 'unsafe-eval'") : QString();
    const QString net = options.socketIo ? QStringLiteral(" http: https: ws: wss:") : QString();
    QStringList rules{
        QStringLiteral("default-src 'self' this: data: blob:") + file,
        QStringLiteral("script-src 'self' this: 'unsafe-inline'") + eval + file,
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

QByteArray prepareDocument(const std::string& html, const QString& policy) {
    QString policyAttr = policy;
    policyAttr.replace(u'&', QStringLiteral("&amp;")).replace(u'"', QStringLiteral("&quot;"));
    const QByteArray meta =
        (QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"") + policyAttr +
         QStringLiteral("\">"))
            .toUtf8();
    QByteArray doc(html.data(), static_cast<qsizetype>(html.size()));
    static const QRegularExpression doctype(QStringLiteral("^\\s*<!doctype[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = doctype.match(QString::fromUtf8(doc.left(256)));
    const qsizetype at = m.hasMatch() ? m.captured(0).toUtf8().size() : 0;
    doc.insert(at, meta);
    return doc;
}

QString bridgeScript() { return QString::fromUtf8(kBridgeSource); }

}  // namespace veltro::ui::qt
