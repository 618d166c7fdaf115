#pragma once

#include "ui/engine.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace veltro::ui::qt {

// The view's Content-Security-Policy for the engine options: no eval() and no file: URLs
// unless the options allow them; network connections from script when socketIo is on.
QString contentSecurityPolicy(const EngineOptions& options);

// The HTML as the window serves it: the policy as the document's first element (after a
// doctype, which must stay first), so it covers every script of the page, with the hashes
// of the document's own inline scripts as the only inline scripts it allows.
QByteArray prepareDocument(const std::string& html, const QString& policy);

// "'sha256-...'" for each inline script (one without src) of the HTML, space-separated.
QString inlineScriptHashes(const QByteArray& html);

// The page-side bridge script, compiled into the layer.
QString bridgeScript();

}  // namespace veltro::ui::qt
