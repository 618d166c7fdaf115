#pragma once

#include "ui/engine.h"

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace veltro::ui::qt {

inline constexpr char kScheme[] = "this";
inline constexpr char kAppOrigin[] = "this://app/";

// Registers the this: scheme; must run before the QApplication exists.
void registerAppScheme();

// Answers this://app/NAME: the empty name is the window's current document, every other
// name comes from the resource provider. Lives and answers on the engine's thread.
class SchemeHandler : public QWebEngineUrlSchemeHandler {
  public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void setProvider(ResourceProvider provider) { m_provider = std::move(provider); }
    void setDocument(QByteArray html) { m_document = std::move(html); }
    // The name a this://app/NAME URL asks for, "" for the document itself; nothing for a
    // URL outside this://app/.
    static std::optional<std::string> itemName(const QUrl& url);
    // The item a this://app/NAME URL names (also for the layer's own use, the window icon);
    // a URL that names none is logged as failing to load.
    std::optional<std::string> load(const QUrl& url) const;

    void requestStarted(QWebEngineUrlRequestJob* job) override;

  private:
    ResourceProvider m_provider;
    QByteArray m_document;
};

}  // namespace veltro::ui::qt
