/*
 * Owns one window's web page, widget and profile on the engine's thread and connects the page's
 * script with the program. Native calls enter through run() and callGlobal(); the first is
 * answered by the script's own result, the second later through onAnswer() under a call id. Page
 * calls arrive at onInvoke() and onWindow() over the channel and are answered with settle().
 * Window changes flow to the page through pushState(), which also renews the script injected into
 * the next document. Whatever ends a page has to fail the waiting completions, as their callers
 * may wait without a time limit.
 */
#include "ui/qt/window_core.h"

#include "ui/qt/channel.h"
#include "ui/qt/document.h"
#include "ui/qt/file_chooser.h"
#include "ui/qt/scheme_handler.h"
#include "ui/qt/script_text.h"
#include "ui/qt/window_widget.h"
#include "util/logger.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWindow>

namespace veltro::ui::qt {
namespace {

// These numbers travel both ways: setState() takes them from the page and stateJson() reports them
// to it, so the bridge script has to use the same ones.
constexpr int kShown = 1;
constexpr int kMinimized = 2;
constexpr int kMaximized = 3;
constexpr int kHidden = 4;
constexpr int kFullScreen = 5;

// Shared by the main-frame and the subframe script, so that installBridge() finds and replaces
// both by one name.
const QString kBridgeName = QStringLiteral("veltro-bridge");

// Keeps the main frame on the program's own origin: a page from elsewhere would get the
// channel and with it every operation the program defined.
class Page : public QWebEnginePage {
  public:
    Page(QWebEngineProfile* profile, bool debug) : QWebEnginePage(profile), m_debug(debug) {}

  protected:
    // Frames inside the page may load from elsewhere; they are kept from the bridge by
    // installBridge(), which sets it up for the main frame only.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (!isMainFrame || url.scheme() == QLatin1String(kScheme)) return true;
        log::info("the view may not navigate to {}", url.toString().toStdString());
        return false;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override {
        // Errors are logged in each mode, lesser messages only when debugging.
        if (level != ErrorMessageLevel && !m_debug) return;
        log::info("script: {} ({}:{})", message.toStdString(), source.toStdString(), line);
    }

  private:
    bool m_debug;
};

// Gives left, top, right, bottom with the last two exclusive. QRect::right() is one less than left
// plus width, so the sums are used: a 300 by 200 rectangle at 10,20 gives [10,20,310,220].
QString rectJson(const QRect& r) {
    return QStringLiteral("[%1,%2,%3,%4]")
        .arg(r.left())
        .arg(r.top())
        .arg(r.left() + r.width())
        .arg(r.top() + r.height());
}

}  // namespace

// Builds from the inside out: profile with its scheme handler, page, channel, then the widget that
// shows the page. The order matters, since each step uses the one before, and stateJson() needs
// the widget by the time the bridge is installed.
WindowCore::WindowCore(const WindowOptions& options, const EngineOptions& engine, QObject* parent)
    : QObject(parent),
      m_link(std::make_shared<Link<WindowCore>>(this)),
      m_dispatch(options.dispatch),
      m_flags(options.flags),
      m_styleSheets(options.styleSheets),
      m_policy(contentSecurityPolicy(engine)) {
    // Qt's own client library for the channel, kept as text because installBridge() puts it in
    // front of the bridge each time.
    QFile channelJs(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (channelJs.open(QIODevice::ReadOnly))
        m_channelScript = QString::fromUtf8(channelJs.readAll());

    m_profile = new QWebEngineProfile();  // off the record: nothing of the view is kept on disk
    m_scheme = new SchemeHandler(this);
    m_profile->installUrlSchemeHandler(kScheme, m_scheme);

    const bool debug = engine.debug || (options.flags & kWindowEnableDebug) != 0;
    m_page = new Page(m_profile, debug);
    QWebEngineSettings* s = m_page->settings();
    // File access is the engine option's choice; the lines below switch off features whatever the
    // options say.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, engine.fileAccess);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);

    // The channel object has three ways in: a call of a defined operation, a window operation, and
    // the answer to a native call.
    m_host = new Channel([this](const QString& n, const QString& a, int id) { onInvoke(n, a, id); },
                         [this](const QString& n, const QString& a, int id) { onWindow(n, a, id); },
                         [this](int id, bool ok, const QString& v) { onAnswer(id, ok, v); }, this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("veltro"), m_host);
    // The bridge is injected into the main world as well, so it finds the channel's transport
    // there.
    m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);

    m_widget = new WindowWidget([this] { stateChanged(); });
    m_widget->setPage(m_page);
    m_widget->setContextMenuPolicy(debug ? Qt::DefaultContextMenu : Qt::NoContextMenu);
    m_widget->setWindowFlag(Qt::FramelessWindowHint, (options.flags & kWindowTitleBar) == 0);
    if (options.flags & kWindowTool) m_widget->setWindowFlag(Qt::Tool);
    const Rect& f = options.frame;
    // The frame is given by its edges: left 100, top 50, right 900, bottom 650 makes a window of
    // 800 by 600.
    m_widget->resize(f.right - f.left, f.bottom - f.top);
    m_widget->move(f.left, f.top);
    // Has to follow resize(), as it pins the size the widget has at this moment.
    if ((options.flags & kWindowResizeable) == 0) m_widget->setFixedSize(m_widget->size());

    // The document's title is the window's caption, as the system shows it.
    connect(m_page, &QWebEnginePage::titleChanged, m_widget, &QWidget::setWindowTitle);
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) { loadFinished(ok); });
    // After the process has ended no answer can come, and callGlobal() completions would stay
    // open.
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this] { failCalls("the page's process ended"); });
    // Comes last, because it reads the page's script collection and the widget's state.
    installBridge();
}

WindowCore::~WindowCore() {
    // Running operations and the program's window object share the link, so it can outlive this
    // core and must stop pointing to it first.
    m_link->clear();
    failCalls("the window is gone");
    m_loading(std::unexpected(Error("the window is gone")));
    // The view goes before its page, and the page before its profile.
    delete m_widget;
    delete m_page;
    delete m_profile;
}

void WindowCore::serve(ResourceProvider provider) { m_scheme->setProvider(std::move(provider)); }

// The order counts. Waiting callers are failed before the new completion takes its place, and both
// the document and the bridge are ready before navigation starts, because the request handler
// reads the one and document creation runs the other.
void WindowCore::load(const std::string& html, Completion<Value> done) {
    failCalls("the page was replaced");
    m_loading(std::unexpected(Error("another page was loaded")));
    m_loading = std::move(done);
    m_scheme->setDocument(prepareDocument(html, m_policy));
    installBridge();
    m_page->load(QUrl(QString::fromLatin1(kAppOrigin)));
}

// Also called for loads nobody waits for, which are ignored. On success the caller is answered
// only after the page's window attributes have been read and applied, so the window already looks
// as the document asked.
void WindowCore::loadFinished(bool ok) {
    if (!m_loading) return;
    if (!ok) {
        m_loading(std::unexpected(Error("the view failed to load")));
        m_loading = Completion<Value>();
        return;
    }
    QPointer<WindowCore> self(this);
    m_page->runJavaScript(QStringLiteral("__veltro.run('windowAttributes')"),
                          QWebEngineScript::MainWorld, [self](const QVariant& result) {
                              // The script's result arrives later, when the core may have been
                              // deleted; the QPointer is null then.
                              if (!self) return;
                              auto attributes = decodeRunResult(result);
                              // The attributes are a string that itself holds JSON, so they are
                              // decoded twice. If they can't be read, the load still counts as
                              // successful and the window stays as it was.
                              if (attributes && attributes->isString()) {
                                  const QJsonDocument doc = QJsonDocument::fromJson(
                                      QByteArray::fromStdString(attributes->asString()));
                                  self->applyAttributes(doc.object());
                              }
                              self->m_loading(Value());
                              self->m_loading = Completion<Value>();
                              self->pushState();
                          });
}

// An absent attribute leaves its setting alone, and so does a resizeable value other than "true"
// or "false".
void WindowCore::applyAttributes(const QJsonObject& attributes) {
    const QString frame = attributes.value(QLatin1String("frame")).toString();
    const QString resizeable = attributes.value(QLatin1String("resizeable")).toString();
    const QString icon = attributes.value(QLatin1String("icon")).toString();
    // Read before the flags change, as setWindowFlag() hides the widget and the answer would then
    // be false.
    const bool wasVisible = m_widget->isVisible();

    if (!frame.isEmpty()) {
        // Every frame but the standard one means the view draws the whole window.
        const bool standard =
            frame == QLatin1String("default") || frame == QLatin1String("standard");
        m_widget->setWindowFlag(Qt::FramelessWindowHint, !standard);
        if (frame == QLatin1String("transparent")) {
            m_widget->setAttribute(Qt::WA_TranslucentBackground);
            m_page->setBackgroundColor(Qt::transparent);
        }
    }
    if (resizeable == QLatin1String("false")) {
        m_widget->setFixedSize(m_widget->size());
    } else if (resizeable == QLatin1String("true")) {
        // Undoes setFixedSize(), which had set the minimum and the maximum to the same size; both
        // have to be opened again.
        m_widget->setMinimumSize(0, 0);
        m_widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    // Only icons under the program's own origin are used, since load() can get no others. A
    // missing or undecodable icon keeps the present one.
    if (icon.startsWith(QLatin1String(kAppOrigin))) {
        if (auto bytes = m_scheme->load(QUrl(icon))) {
            QPixmap pixmap;
            if (pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                                    static_cast<uint>(bytes->size()))) {
                m_widget->setWindowIcon(QIcon(pixmap));
            }
        }
    }
    if (wasVisible) m_widget->show();  // changing window flags hides a window
}

// The source has to evaluate to the JSON text that decodeRunResult() reads; anything else
// completes as an error.
void WindowCore::run(const QString& source, Completion<Value> done) {
    m_page->runJavaScript(source, QWebEngineScript::MainWorld,
                          [done](const QVariant& result) { done(decodeRunResult(result)); });
}

// The function's result does not come back from runJavaScript() but through onAnswer() under the
// id, so it may take as long as it needs, for example while a message box is open.
void WindowCore::callGlobal(const std::string& name, const std::vector<Value>& args,
                            Completion<Value> done) {
    // The name is spliced into source as code, not as a quoted string, so nothing but a dotted
    // identifier may pass.
    if (!isScriptName(name)) {
        done(std::unexpected(Error("not a script function name: " + name)));
        return;
    }
    // "a.b.c" resolves to the function a.b.c called on a.b; a missing name is the page's
    // ReferenceError, answered as a failure.
    const QString dotted = QString::fromStdString(name);
    // "Util.MsgBox" splits at position 4 into "Util" and "MsgBox" and gives the pair [Util,
    // Util.MsgBox]; "alert" has no dot and gives [undefined, alert].
    const qsizetype dot = dotted.lastIndexOf(u'.');
    const QString resolve = dot < 0 ? QStringLiteral("() => [undefined, %1]").arg(dotted)
                                    : QStringLiteral("() => { const o = %1; return [o, o.%2]; }")
                                          .arg(dotted.left(dot), dotted.mid(dot + 1));
    const int id = m_nextCall++;
    // Stored before the script is started, so that the answer finds its completion.
    m_calls.emplace(id, std::move(done));
    const QString source =
        QStringLiteral("typeof __veltro === 'object' && __veltro.callGlobal(%1, %2, %3, %4)")
            .arg(id)
            .arg(scriptString(name), resolve, scriptArray(args));
    QPointer<WindowCore> self(this);
    m_page->runJavaScript(source, QWebEngineScript::MainWorld, [self, id](const QVariant& started) {
        if (self && !started.toBool()) self->settleError(id, "the page has no engine bridge");
    });
}

// A second definition under the same name replaces the first. The page is not told; names are
// looked up when it calls.
void WindowCore::define(std::string name, ScriptFunction function) {
    m_functions[std::move(name)] = std::move(function);
}

void WindowCore::show() {
    m_widget->show();
    // Clears only the minimized bit, so a window that was maximized before comes back maximized.
    m_widget->setWindowState(m_widget->windowState() & ~Qt::WindowMinimized);
    m_widget->raise();
    m_widget->activateWindow();
}

void WindowCore::hide() { m_widget->hide(); }

bool WindowCore::visible() const { return m_widget->isVisible(); }

void WindowCore::setCloseAction(CloseAction action) { m_widget->setCloseAction(action); }

// The id here is the page's own and has nothing to do with the keys of m_calls. It goes back
// unchanged with the result, and each path has to settle it once, or the page's call stays open.
void WindowCore::onInvoke(const QString& name, const QString& args, int id) {
    const auto found = m_functions.find(name.toStdString());
    if (found == m_functions.end()) {
        // settle() splices its last argument into source, so the message has to be turned into a
        // script string first.
        settle(id, false,
               scriptString(QStringLiteral("view.%1 is not a defined operation").arg(name)));
        return;
    }
    auto values = decodeValues(args);
    if (!values) {
        settleError(id, values.error().text());
        return;
    }
    // The operation runs on the program's UI thread; its answer comes back here by the link.
    m_dispatch([function = found->second, values = std::move(*values), link = m_link, id] {
        Value result;
        // Stays empty on success and so chooses the branch below. Exceptions are caught here to
        // become the page's error instead of leaving through the dispatcher.
        std::string failure;
        try {
            result = function(values);
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "the operation failed";
        }
        link->post(
            [result = std::move(result), failure = std::move(failure), id](WindowCore* core) {
                if (failure.empty())
                    core->settleValue(id, result);
                else
                    core->settleError(id, failure);
            });
    });
}

void WindowCore::onWindow(const QString& name, const QString& args, int id) {
    auto parsed = decodeValues(args);
    if (!parsed) {
        settleError(id, parsed.error().text());
        return;
    }
    std::vector<Value> values = std::move(*parsed);
    // Gives nothing for an argument that is absent or no number, so the operation can skip it.
    // Fractions are cut off: 10.7 becomes 10.
    auto number = [&values](std::size_t i) -> std::optional<int> {
        if (i >= values.size()) return std::nullopt;
        if (values[i].isInteger()) return static_cast<int>(values[i].asInteger());
        if (values[i].isFloat()) return static_cast<int>(values[i].asFloat());
        return std::nullopt;
    };
    if (name == QLatin1String("selectFile")) {
        // The choice is reported through a callback, by which time the window may no longer exist.
        QPointer<WindowCore> self(this);
        openFileChooser(m_widget, values, [self, id](Value chosen) {
            if (self) self->settleValue(id, chosen);
        });
        return;
    }
    // Deferred: window changes never happen inside the channel's slot.
    QTimer::singleShot(
        0, this, [this, name, id, x = number(0), y = number(1), w = number(2), h = number(3)] {
            // The numbers were taken when the lambda was made, as the parsed arguments are local
            // to onWindow() and gone by now.
            if (name == QLatin1String("move")) {
                if (x && y) m_widget->move(*x, *y);
                if (w && h) {
                    // Equal limits mark a window of fixed size. resize() alone would be held to
                    // the old limits, so both are moved to the new size.
                    if (m_widget->minimumSize() == m_widget->maximumSize())
                        m_widget->setFixedSize(*w, *h);
                    else
                        m_widget->resize(*w, *h);
                }
            } else if (name == QLatin1String("state")) {
                if (x) setState(*x);
            } else if (name == QLatin1String("startMove")) {
                // There is no native handle until the widget has been created on the screen
                // system.
                if (QWindow* handle = m_widget->windowHandle()) handle->startSystemMove();
            } else if (name == QLatin1String("close")) {
                m_widget->close();
            } else {
                // Returns at once, so that the call is not settled a second time as a success.
                settleError(id, "unknown window operation " + name.toStdString());
                return;
            }
            settleValue(id, Value());
            // Sends the new state right after the answer, without waiting for a change to be
            // reported by the widget.
            pushState();
        });
}

// An unknown number changes nothing, and onWindow() still answers the page as usual. Hiding goes
// through the widget's closeOrHide() rather than a plain hide().
void WindowCore::setState(int state) {
    switch (state) {
        case kShown:
            m_widget->showNormal();
            m_widget->raise();
            m_widget->activateWindow();
            break;
        case kMinimized:
            m_widget->showMinimized();
            break;
        case kMaximized:
            m_widget->showMaximized();
            break;
        case kHidden:
            m_widget->closeOrHide();
            break;
        case kFullScreen:
            m_widget->showFullScreen();
            break;
        default:
            break;
    }
}

void WindowCore::onAnswer(int id, bool ok, const QString& value) {
    const auto found = m_calls.find(id);
    // An answer may come after failCalls() has already completed its call; it is dropped then.
    if (found == m_calls.end()) return;
    Completion<Value> done = std::move(found->second);
    // Removed before the completion runs, so the entry is gone if that leads to another call or
    // answer.
    m_calls.erase(found);
    if (ok)
        done(decodeValueText(value));
    else
        done(std::unexpected(Error(value.toStdString())));
}

// literal has to be finished script source, such as 5 or "text" in quotes. It is filled in by the
// last arg() call, so percent signs in it are left as they are.
void WindowCore::settle(int id, bool ok, const QString& literal) {
    m_page->runJavaScript(
        QStringLiteral("typeof __veltro === 'object' && __veltro.settle(%1, %2, %3)")
            .arg(id)
            .arg(ok ? QStringLiteral("true") : QStringLiteral("false"), literal),
        QWebEngineScript::MainWorld);
}

void WindowCore::settleValue(int id, const Value& value) { settle(id, true, scriptLiteral(value)); }

void WindowCore::settleError(int id, const std::string& text) {
    settle(id, false, scriptString(text));
}

void WindowCore::failCalls(const std::string& text) {
    // The calls are moved out first, so one that a completion starts anew goes into an empty map
    // and is neither failed here nor a danger to the loop.
    auto calls = std::move(m_calls);
    m_calls.clear();
    for (auto& [id, done] : calls) done(std::unexpected(Error(text)));
}

// Collects changes: if moving, resizing and activating are reported in one turn of the event loop,
// the page gets one update with the final state.
void WindowCore::stateChanged() {
    if (m_statePending) return;
    m_statePending = true;
    QTimer::singleShot(0, this, [this] {
        // Reset before pushing, so a change caused by the push itself schedules the next one.
        m_statePending = false;
        pushState();
    });
}

QString WindowCore::stateJson() const {
    int state = kShown;
    // The order decides when several hold. Hidden comes first, and a maximized window that is
    // minimized reports 2, not 3.
    if (!m_widget->isVisible())
        state = kHidden;
    else if (m_widget->isMinimized())
        state = kMinimized;
    else if (m_widget->isFullScreen())
        state = kFullScreen;
    else if (m_widget->isMaximized())
        state = kMaximized;
    QScreen* screen = m_widget->screen();
    // Without a screen the empty rectangle is sent as [0,0,0,0].
    const QRect screenRect = screen ? screen->geometry() : QRect();
    const QRect work = screen ? screen->availableGeometry() : QRect();
    return QStringLiteral("{\"state\":%1,\"frame\":%2,\"client\":%3,\"screen\":%4,\"workarea\":%5}")
        .arg(state)
        .arg(rectJson(m_widget->frameGeometry()), rectJson(m_widget->geometry()),
             rectJson(screenRect), rectJson(work));
}

// The state goes two ways: into the injected script for the next document and by a direct call
// into the present one, which has already run its copy.
void WindowCore::pushState() {
    installBridge();  // a page loaded later starts from the same state
    m_page->runJavaScript(
        QStringLiteral("typeof __veltro === 'object' && __veltro.setWindow(%1)").arg(stateJson()),
        QWebEngineScript::MainWorld);
}

// The injected source holds the window state as text, so it is rebuilt whenever that state is
// pushed. It takes effect at the next document creation and leaves the present page untouched.
void WindowCore::installBridge() {
    QWebEngineScriptCollection& scripts = m_page->scripts();
    // The collection keeps several scripts of one name, so without the removal each update would
    // add another pair.
    for (const QWebEngineScript& old : scripts.find(kBridgeName)) scripts.remove(old);
    QWebEngineScript script;
    script.setName(kBridgeName);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    // Adopted at the document's creation, so the first layout already uses them; read
    // synchronously from the window's own scheme.
    QJsonArray urls;
    for (const std::string& name : m_styleSheets)
        urls.append(QString::fromLatin1(kAppOrigin) + QString::fromStdString(name));
    const QString sheets =
        urls.isEmpty()
            ? QString()
            : QStringLiteral("__veltro.adoptStyleSheets(%1);\n")
                  .arg(QString::fromUtf8(QJsonDocument(urls).toJson(QJsonDocument::Compact)));
    // The parts depend on each other in this order: the channel library, the bridge that uses it,
    // then the calls on __veltro, which exists only after the bridge has run.
    script.setSourceCode(m_channelScript + QStringLiteral("\n") + bridgeScript() +
                         QStringLiteral("\n__veltro.setWindow(%1);\n").arg(stateJson()) + sheets);
    scripts.insert(script);

    // A dialog's document (a frame of the window's own page) gets its `view` from the page;
    // any other frame gets nothing.
    QWebEngineScript frameScript;
    frameScript.setName(kBridgeName);
    frameScript.setInjectionPoint(QWebEngineScript::DocumentCreation);
    frameScript.setWorldId(QWebEngineScript::MainWorld);
    // Subframe scripts run in the main frame too, which is why the source first compares window
    // with window.top and leaves.
    frameScript.setRunsOnSubFrames(true);
    frameScript.setSourceCode(QStringLiteral(
        "(function () {\n"
        "  if (window === window.top) return;\n"
        "  try {\n"
        "    const host = parent.__veltro;\n"
        "    const dialogView = host && host.dialogViewFor(window.frameElement);\n"
        "    if (dialogView) { window.View = parent.View; window.view = dialogView; }\n"
        "  } catch (e) { /* a frame from elsewhere may not reach its parent */ }\n"
        "})();\n"));
    scripts.insert(frameScript);
}

}  // namespace veltro::ui::qt
