#pragma once

// The program's only view of its UI engine: values, element handles, windows and the
// engine itself. No engine types appear here; the Qt WebEngine backend lives in ui/qt/.
//
// Threads: the engine runs on the thread that called Engine::start (the process's main
// thread), inside Engine::run. Every other operation may be called from any other thread;
// it is carried out on the engine's thread and the caller waits for its result. Calls that
// need the page answer with an error when made on the engine's own thread.

#include "base/error.h"
#include "ui/value.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltro::ui {

namespace detail {
class ElementHost;
}

enum class HtmlMode { Replace, Append };  // replace the content, or append after the last child

// A handle to one element of a window's current page. Cheap to copy; the page lets go of the
// element when the last copy goes. Handles from a page that has since been replaced fail.
class Element {
  public:
    // The first element under this one matching a CSS selector. A selector that is a bare id
    // ("#name") must match exactly one element; more than one is a failure too.
    std::expected<Element, Error> select(std::string_view selector) const;
    // The index-th child element (0-based).
    std::expected<Element, Error> child(std::size_t index) const;
    // The attribute's text; an absent attribute is a failure.
    std::expected<std::string, Error> attribute(std::string_view name) const;
    std::expected<void, Error> setStyle(std::string_view property, std::string_view value) const;
    // Empty HTML with HtmlMode::Replace clears the element.
    std::expected<void, Error> setHtml(std::string_view html,
                                       HtmlMode mode = HtmlMode::Replace) const;
    // Form fields take the value; other elements take it as their text.
    std::expected<void, Error> setValue(const Value& value) const;
    std::expected<Value, Error> value() const;

    std::uint64_t id() const;

  private:
    friend class detail::ElementHost;
    struct Handle;
    explicit Element(std::shared_ptr<const Handle> handle) : m_handle(std::move(handle)) {}
    std::shared_ptr<const Handle> m_handle;
};

// Answers this://app/NAME requests: the item's bytes, or nothing when there is no such item.
// Called on the engine's thread, so it must be safe to call from there (no program locks).
using ResourceProvider = std::function<std::optional<std::string>(std::string_view name)>;

// A script-callable operation: view.NAME(args...) in the page. It runs on the dispatcher's
// thread (the program's UI thread), never on the engine's, and its result settles the
// Promise the page holds.
using ScriptFunction = std::function<Value(const std::vector<Value>& args)>;

// Hands a task to the thread that runs script-callable operations.
using Dispatcher = std::function<void(std::function<void()> task)>;

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Window creation flags, with the values the view's flags have always had.
enum WindowFlag : unsigned {
    kWindowTitleBar = 1u << 1,
    kWindowResizeable = 1u << 2,
    kWindowTool = 1u << 3,
    kWindowMain = 1u << 7,
    kWindowEnableDebug = 1u << 9,
};

// What closing the window does: its close button, the page's close role, or the page hiding
// it (view.windowState = View.WINDOW_HIDDEN). Hiding suits a desktop where the status-bar
// menu brings the window back; without one, closing ends the event loop (exit status 0).
enum class CloseAction { Hide, EndProgram };

struct WindowOptions {
    unsigned flags = kWindowMain | kWindowTitleBar;
    Rect frame{0, 0, 900, 600};
    Dispatcher dispatch;  // required: where script-callable operations run
    // Style sheets served by the window (this://app/NAME) that every document of the window
    // takes from its creation on, before its first layout, after its own style rules.
    std::vector<std::string> styleSheets;
};

class Window {
  public:
    virtual ~Window() = default;

    // Serves every this://app/NAME request from the provider; a missing item is logged as
    // "error: failed to load " followed by the URL.
    virtual void serve(ResourceProvider provider) = 0;
    // Shows the HTML as the document this://app/ and waits until it has loaded; the page's
    // window attributes (window-frame, window-resizeable, window-icon) are applied then.
    virtual std::expected<void, Error> loadHtml(std::string html) = 0;
    virtual std::expected<Element, Error> root() = 0;
    // Adds a script of the served archive (this://app/NAME) to the current page and waits
    // until it has run: markup set later never runs scripts, so features of the program's
    // own come in this way after the document has loaded. A missing item is a failure.
    virtual std::expected<void, Error> addScript(std::string_view name) = 0;
    // Calls a global script function by its dotted name ("Util.MsgBox"). A function that
    // returns a Promise is waited for; its rejection is a failure.
    virtual std::expected<Value, Error> call(std::string_view function,
                                             std::vector<Value> args) = 0;
    // Makes view.NAME(...) call the function. Names defined later replace earlier ones.
    virtual void define(std::string name, ScriptFunction function) = 0;
    // Brings the window to the front.
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool visible() = 0;
    // Hide until told otherwise.
    virtual void setCloseAction(CloseAction action) = 0;
};

struct EngineOptions {
    bool debug = false;       // inspector and context menu
    bool scriptEval = false;  // eval() and new Function() in the page
    bool fileAccess = false;  // file: URLs from the page
    bool socketIo = true;     // network connections from the page's scripts
    std::string programName = "veltro";
};

class Engine {
  public:
    virtual ~Engine() = default;

    // Sets the process-wide engine options and starts the engine on the calling thread,
    // which must be the process's main thread. Once per process.
    static std::expected<std::unique_ptr<Engine>, Error> start(const EngineOptions& options);

    virtual std::expected<std::shared_ptr<Window>, Error> createWindow(WindowOptions options) = 0;
    // Runs the event loop on the engine's thread until quit(); returns quit's exit code.
    virtual int run() = 0;
    // Stops the event loop; any thread.
    virtual void quit(int exitCode = 0) = 0;
};

namespace detail {

// What a window's page offers element handles; implemented by the backend.
class ElementHost : public std::enable_shared_from_this<ElementHost> {
  public:
    virtual ~ElementHost() = default;
    virtual std::expected<std::uint64_t, Error> rootId() = 0;
    virtual std::expected<std::uint64_t, Error> select(std::uint64_t parent,
                                                       std::string_view selector) = 0;
    virtual std::expected<std::uint64_t, Error> child(std::uint64_t parent, std::size_t index) = 0;
    virtual std::expected<std::string, Error> attribute(std::uint64_t id,
                                                        std::string_view name) = 0;
    virtual std::expected<void, Error> setStyle(std::uint64_t id, std::string_view property,
                                                std::string_view value) = 0;
    virtual std::expected<void, Error> setHtml(std::uint64_t id, std::string_view html,
                                               HtmlMode mode) = 0;
    virtual std::expected<void, Error> setValue(std::uint64_t id, const Value& value) = 0;
    virtual std::expected<Value, Error> value(std::uint64_t id) = 0;
    // Lets the page drop the element; must not wait (it may run from any destructor).
    virtual void release(std::uint64_t id) noexcept = 0;

  protected:
    Element makeElement(std::uint64_t id);
};

}  // namespace detail

}  // namespace veltro::ui
