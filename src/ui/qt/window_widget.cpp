/*
 * Reports window events through m_changed, each after the base class has handled it, and sends
 * closing through the close action.
 */
#include "ui/qt/window_widget.h"

#include <QCloseEvent>
#include <QCoreApplication>

namespace veltro::ui::qt {

void WindowWidget::closeOrHide() {
    if (m_closeAction == CloseAction::EndProgram)
        QCoreApplication::exit(0);
    else
        hide();
}

void WindowWidget::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps Qt from closing the window itself, so closeOrHide alone decides.
    event->ignore();
    closeOrHide();
}

void WindowWidget::moveEvent(QMoveEvent* event) {
    QWebEngineView::moveEvent(event);
    m_changed();
}

void WindowWidget::resizeEvent(QResizeEvent* event) {
    QWebEngineView::resizeEvent(event);
    m_changed();
}

void WindowWidget::showEvent(QShowEvent* event) {
    QWebEngineView::showEvent(event);
    m_changed();
}

void WindowWidget::hideEvent(QHideEvent* event) {
    QWebEngineView::hideEvent(event);
    m_changed();
}

void WindowWidget::changeEvent(QEvent* event) {
    QWebEngineView::changeEvent(event);
    // Other change events, such as a new font, leave the window state alone.
    if (event->type() == QEvent::WindowStateChange) m_changed();
}

}  // namespace veltro::ui::qt
