#pragma once

#include "ui/engine.h"
#include "ui/qt/native_call.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QWebChannel;
class QWebEnginePage;
class QWebEngineProfile;
class QJsonObject;

namespace veltro::ui::qt {

class Channel;
class SchemeHandler;
class WindowWidget;

// Everything of one window that lives on the engine's thread: the widget, its page,
// profile, scheme handler and channel, the calls waiting for page answers and the
// script-callable functions. Other threads reach it only through its Link.
class WindowCore : public QObject {
  public:
    WindowCore(const WindowOptions& options, const EngineOptions& engine, QObject* parent);
    ~WindowCore() override;

    std::shared_ptr<Link<WindowCore>> link() const { return m_link; }

    void serve(ResourceProvider provider);
    void load(const std::string& html, Completion<Value> done);
    // Runs generated bridge source and decodes its {"ok":...} answer.
    void run(const QString& source, Completion<Value> done);
    void callGlobal(const std::string& name, const std::vector<Value>& args,
                    Completion<Value> done);
    void define(std::string name, ScriptFunction function);
    void show();
    void hide();
    bool visible() const;
    void setCloseAction(CloseAction action);

  private:
    void onInvoke(const QString& name, const QString& args, int id);
    void onWindow(const QString& name, const QString& args, int id);
    void onAnswer(int id, bool ok, const QString& value);
    void settle(int id, bool ok, const QString& literal);
    void settleValue(int id, const Value& value);
    void settleError(int id, const std::string& text);
    void failCalls(const std::string& text);
    void loadFinished(bool ok);
    void applyAttributes(const QJsonObject& attributes);
    void setState(int state);
    void stateChanged();
    void pushState();
    QString stateJson() const;
    void installBridge();

    std::shared_ptr<Link<WindowCore>> m_link;
    Dispatcher m_dispatch;
    unsigned m_flags;
    std::vector<std::string> m_styleSheets;
    QString m_policy;
    QString m_channelScript;
    QWebEngineProfile* m_profile = nullptr;
    SchemeHandler* m_scheme = nullptr;
    QWebEnginePage* m_page = nullptr;
    WindowWidget* m_widget = nullptr;
    QWebChannel* m_channel = nullptr;
    Channel* m_host = nullptr;
    Completion<Value> m_loading;
    std::map<int, Completion<Value>> m_calls;
    int m_nextCall = 1;
    std::map<std::string, ScriptFunction> m_functions;
    bool m_statePending = false;
};

}  // namespace veltro::ui::qt
