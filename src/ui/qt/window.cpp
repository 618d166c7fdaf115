/*
 * Carries window and element operations from the program's threads to the WindowCore on the
 * engine's thread. Commands without an answer go through post() and return at once; the others use
 * callOn() and wait for a completion. Element operations become a __veltro.run() call built by
 * runOp(), with elements named by numeric ids that newElement() hands out. Text arguments have to
 * pass through scriptString() or scriptLiteral(), because they are spliced into script source. The
 * shared link is the only way to the core.
 */
#include "ui/qt/window.h"

#include "ui/qt/script_text.h"
#include "ui/qt/window_core.h"

#include <atomic>
#include <chrono>

namespace veltro::ui::qt {
namespace {

// Element operations answer at once unless the page is stuck; a call of a script function
// may wait for the user (a message box), so it has no time limit.
constexpr std::chrono::milliseconds kPageTimeout{30000};

// The counter is shared by all windows and atomic, as several program threads may create elements
// at once.
std::uint64_t nextElementId() {
    // Ids are never reused, so a handle from a replaced page can't reach a new element.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
}

// Drops the value of an answer whose success is all the caller needs, and keeps the error.
template <typename T>
std::expected<void, Error> asVoid(const std::expected<T, Error>& r) {
    if (!r) return std::unexpected(r.error());
    return {};
}

}  // namespace

QtWindow::~QtWindow() {
    // The core belongs to the engine's thread, so it is deleted there, after the work already
    // queued; this destructor does not wait for it.
    post([](WindowCore* core) { core->deleteLater(); });
}

void QtWindow::post(std::function<void(WindowCore*)> fn) { m_link->post(std::move(fn)); }

void QtWindow::serve(ResourceProvider provider) {
    post([provider = std::move(provider)](WindowCore* core) mutable {
        core->serve(std::move(provider));
    });
}

// Returns when the core completes the load, which on success is after the page's window attributes
// are applied. There is no time limit, so each path that ends a load has to complete it.
std::expected<void, Error> QtWindow::loadHtml(std::string html) {
    return asVoid(callOn<Value, WindowCore>(
        *m_link,
        [html = std::move(html)](WindowCore* core, Completion<Value> done) {
            core->load(html, done);
        },
        std::nullopt));
}

// args is either empty or starts with a comma: "child" with ", 7, 0, 12" gives
// __veltro.run("child", 7, 0, 12). Both parts are filled in by one arg() call, so a "%1" inside
// the text is not taken for a placeholder.
std::expected<Value, Error> QtWindow::runOp(const QString& op, const QString& args) {
    const QString source = QStringLiteral("__veltro.run(%1%2)").arg(scriptString(op), args);
    return callOn<Value, WindowCore>(
        *m_link, [source](WindowCore* core, Completion<Value> done) { core->run(source, done); },
        kPageTimeout);
}

// The id is chosen here and sent as the last argument, so the page's answer matters only as
// success or failure. After a failure the id is simply dropped.
std::expected<std::uint64_t, Error> QtWindow::newElement(const QString& op, const QString& args) {
    const std::uint64_t id = nextElementId();
    auto r = runOp(op, args + QStringLiteral(", %1").arg(id));
    if (!r) return std::unexpected(r.error());
    return id;
}

// Goes through call() rather than runOp(), so it has no time limit and the page may answer later
// than the script call returns.
std::expected<void, Error> QtWindow::addScript(std::string_view name) {
    return asVoid(call("__veltro.loadScript", {Value(std::string(name))}));
}

std::expected<Element, Error> QtWindow::root() {
    auto id = rootId();
    if (!id) return std::unexpected(id.error());
    return makeElement(*id);
}

std::expected<std::uint64_t, Error> QtWindow::rootId() {
    return newElement(QStringLiteral("root"), QString());
}

std::expected<std::uint64_t, Error> QtWindow::select(std::uint64_t parent,
                                                     std::string_view selector) {
    return newElement(QStringLiteral("select"),
                      QStringLiteral(", %1, %2").arg(parent).arg(scriptString(selector)));
}

std::expected<std::uint64_t, Error> QtWindow::child(std::uint64_t parent, std::size_t index) {
    return newElement(QStringLiteral("child"), QStringLiteral(", %1, %2").arg(parent).arg(index));
}

// The answer may be of another kind than a string; text() turns it into one.
std::expected<std::string, Error> QtWindow::attribute(std::uint64_t id, std::string_view name) {
    auto r = runOp(QStringLiteral("attribute"),
                   QStringLiteral(", %1, %2").arg(id).arg(scriptString(name)));
    if (!r) return std::unexpected(r.error());
    return r->text();
}

std::expected<void, Error> QtWindow::setStyle(std::uint64_t id, std::string_view property,
                                              std::string_view value) {
    return asVoid(runOp(
        QStringLiteral("style"),
        QStringLiteral(", %1, %2, %3").arg(id).arg(scriptString(property), scriptString(value))));
}

std::expected<void, Error> QtWindow::setHtml(std::uint64_t id, std::string_view html,
                                             HtmlMode mode) {
    return asVoid(
        runOp(QStringLiteral("html"), QStringLiteral(", %1, %2, %3")
                                          .arg(id)
                                          .arg(scriptString(html))
                                          .arg(mode == HtmlMode::Append ? "true" : "false")));
}

// Uses scriptLiteral(), so the kind is kept: the integer 5 arrives as 5 and the string "5" as "5"
// in quotes.
std::expected<void, Error> QtWindow::setValue(std::uint64_t id, const Value& value) {
    return asVoid(runOp(QStringLiteral("setValue"),
                        QStringLiteral(", %1, %2").arg(id).arg(scriptLiteral(value))));
}

std::expected<Value, Error> QtWindow::value(std::uint64_t id) {
    return runOp(QStringLiteral("value"), QStringLiteral(", %1").arg(id));
}

// Nobody waits for this, and the page may be gone or replaced by then, hence the typeof test:
// without a bridge the source is just false instead of a ReferenceError.
void QtWindow::release(std::uint64_t id) noexcept {
    const QString source =
        QStringLiteral("typeof __veltro === 'object' && __veltro.run('release', %1)").arg(id);
    post([source](WindowCore* core) { core->run(source, Completion<Value>()); });
}

// Name and arguments are copied or moved into the task, so they do not depend on the caller's
// string_view while queued.
std::expected<Value, Error> QtWindow::call(std::string_view function, std::vector<Value> args) {
    return callOn<Value, WindowCore>(
        *m_link,
        [name = std::string(function), args = std::move(args)](
            WindowCore* core, Completion<Value> done) { core->callGlobal(name, args, done); },
        std::nullopt);
}

void QtWindow::define(std::string name, ScriptFunction function) {
    post([name = std::move(name), function = std::move(function)](WindowCore* core) mutable {
        core->define(std::move(name), std::move(function));
    });
}

void QtWindow::show() {
    post([](WindowCore* core) { core->show(); });
}

void QtWindow::hide() {
    post([](WindowCore* core) { core->hide(); });
}

void QtWindow::setCloseAction(CloseAction action) {
    post([action](WindowCore* core) { core->setCloseAction(action); });
}

// Asks the widget on its own thread. A failure, such as a timeout, reads as not visible.
bool QtWindow::visible() {
    auto r = callOn<Value, WindowCore>(
        *m_link, [](WindowCore* core, Completion<Value> done) { done(Value(core->visible())); },
        kPageTimeout);
    return r && r->isBool() && r->asBool();
}

}  // namespace veltro::ui::qt
