#pragma once

#include <QApplication>
#include <QWebEngineView>

#include <type_traits>

namespace veltro::test {

// Runs fn on the engine's thread and waits for its result: how a test looks at the
// widgets the layer keeps to itself.
template <typename Fn>
std::invoke_result_t<Fn> onEngineThread(Fn fn) {
    std::invoke_result_t<Fn> result{};
    QMetaObject::invokeMethod(
        qApp, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
    return result;
}

// The one shown window of the engine (each test shows at most its own).
inline QWebEngineView* shownWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* view = qobject_cast<QWebEngineView*>(w); view && view->isVisible()) return view;
    }
    return nullptr;
}

}  // namespace veltro::test
