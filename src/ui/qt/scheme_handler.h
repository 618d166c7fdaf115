#pragma once

#include "ui/engine.h"

#include <QByteArray>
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
    // An item by name, for the layer's own use (the window icon).
    std::optional<std::string> item(std::string_view name) const;

    void requestStarted(QWebEngineUrlRequestJob* job) override;

  private:
    ResourceProvider m_provider;
    QByteArray m_document;
};

}  // namespace veltro::ui::qt
