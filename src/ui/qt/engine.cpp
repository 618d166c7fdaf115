#include "ui/engine.h"

#include "ui/qt/native_call.h"
#include "ui/qt/scheme_handler.h"
#include "ui/qt/window.h"
#include "ui/qt/window_core.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>

namespace veltro::ui {
namespace qt {
namespace {

// Engine flags that cost the view nothing: it draws a small, mostly static document, so
// GPU drawing and the background services only take memory (about 4 MiB under X; headless
// Qt already draws without GL). One process per role stays: a single process is no option.
// The unsandboxed zygote only serves GPU and utility processes, which the view never
// starts; it idles at about 8 MiB. Renderers still come from the sandboxed zygote. The
// view's scripts only answer clicks, so V8's optimising compilers are not worth their
// memory (about 2.5 MiB).
constexpr const char* kChromiumFlags[] = {
    "--disable-gpu",
    "--disable-gpu-compositing",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-domain-reliability",
    "--no-unsandboxed-zygote",
    "--js-flags=--lite-mode",
};

// With GPU drawing off, Chromium hands Qt finished software frames; a GL context on the
// Qt side would only load the system's GL driver (under X with Mesa's llvmpipe: about
// 75 MiB). Settings the user made win.
void drawQtSideInSoftware() {
    ::setenv("QT_QUICK_BACKEND", "software", 0);
    ::setenv("QT_XCB_GL_INTEGRATION", "none", 0);
}

std::string_view flagName(std::string_view flag) { return flag.substr(0, flag.find('=')); }

// The engine splits the variable at blanks.
bool hasFlagNamed(std::string_view flags, std::string_view name) {
    for (std::size_t at = 0; at <= flags.size();) {
        const std::size_t end = std::min(flags.find(' ', at), flags.size());
        if (flagName(flags.substr(at, end - at)) == name) return true;
        at = end + 1;
    }
    return false;
}

void addChromiumFlags() {
    std::string flags;
    if (const char* old = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) flags = old;
    for (const std::string_view flag : kChromiumFlags) {
        // A flag the user set, with any value, wins.
        if (hasFlagNamed(flags, flagName(flag))) continue;
        if (!flags.empty()) flags += ' ';
        flags += flag;
    }
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
}

// Owns the application object and the windows' engine-side halves; lives on the engine's
// thread, and program threads reach it through its link.
class EngineHost : public QObject {
  public:
    explicit EngineHost(EngineOptions options) : m_options(std::move(options)), m_link(this) {}
    ~EngineHost() override { m_link.clear(); }

    Link<EngineHost>& link() { return m_link; }
    std::shared_ptr<Link<WindowCore>> createWindow(const WindowOptions& options) {
        auto* core = new WindowCore(options, m_options, this);
        return core->link();
    }

  private:
    EngineOptions m_options;
    Link<EngineHost> m_link;
};

class QtEngine final : public Engine {
  public:
    QtEngine(std::unique_ptr<QApplication> app, const EngineOptions& options)
        : m_app(std::move(app)), m_host(std::make_unique<EngineHost>(options)) {}
    ~QtEngine() override {
        // The windows' pages and profiles go before the application object.
        m_host.reset();
        m_app.reset();
    }

    std::expected<std::shared_ptr<Window>, Error> createWindow(WindowOptions options) override {
        if (!options.dispatch)
            return std::unexpected(Error("a window needs a dispatcher for its operations"));
        using LinkPtr = std::shared_ptr<Link<WindowCore>>;
        if (m_host->link().onTargetThread())
            return std::make_shared<QtWindow>(m_host->createWindow(options));
        auto link = callOn<LinkPtr, EngineHost>(
            m_host->link(),
            [options](EngineHost* host, Completion<LinkPtr> done) {
                done(host->createWindow(options));
            },
            std::nullopt);
        if (!link) return std::unexpected(link.error());
        return std::make_shared<QtWindow>(*link);
    }

    int run() override { return QApplication::exec(); }

    void quit(int exitCode) override {
        QMetaObject::invokeMethod(
            m_app.get(), [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
    }

  private:
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<EngineHost> m_host;
};

}  // namespace
}  // namespace qt

std::expected<std::unique_ptr<Engine>, Error> Engine::start(const EngineOptions& options) {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) return std::unexpected(Error("the engine is already started"));

    qt::registerAppScheme();
    qt::addChromiumFlags();
    qt::drawQtSideInSoftware();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The program takes no command-line arguments: Qt sees only the program's name.
    static std::string name = options.programName;
    static char* argv[] = {name.data(), nullptr};
    static int argc = 1;
    auto app = std::make_unique<QApplication>(argc, argv);
    app->setQuitOnLastWindowClosed(false);  // closing the window only hides it
    return std::make_unique<qt::QtEngine>(std::move(app), options);
}

}  // namespace veltro::ui
