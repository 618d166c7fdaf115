#pragma once

#include <QWebEngineView>

#include <functional>

#include "ui/engine.h"

namespace veltro::ui::qt {

// The top-level window: a web view whose close button only hides it (or ends the event
// loop, as its CloseAction says), and which reports every change of place, size and state
// so the page's view.box() stays current.
class WindowWidget : public QWebEngineView {
  public:
    explicit WindowWidget(std::function<void()> changed) : m_changed(std::move(changed)) {}

    void setCloseAction(CloseAction action) { m_closeAction = action; }
    // What closing does: hides the window, or ends the event loop with exit status 0.
    void closeOrHide();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    std::function<void()> m_changed;
    CloseAction m_closeAction = CloseAction::Hide;
};

}  // namespace veltro::ui::qt
