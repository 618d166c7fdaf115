#pragma once

#include <QApplication>
#include <QWebEngineView>

#include "qt_thread.h"

namespace veltro::test {

// The engine runs on Qt's thread; onQtThread is how a test looks at the widgets the layer
// keeps to itself.

// The one shown window of the engine (each test shows at most its own).
inline QWebEngineView* shownWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* view = qobject_cast<QWebEngineView*>(w); view && view->isVisible()) return view;
    }
    return nullptr;
}

}  // namespace veltro::test
