#pragma once

// The native half on Qt Widgets: a QSystemTrayIcon with a QMenu (an NSStatusItem on
// macOS, a StatusNotifierItem or an XEmbed icon on Linux). Everything here lives on the
// Qt application's thread; the functions of menulet/platform/native.h carry each call
// there.

#include <QIcon>
#include <QObject>
#include <QString>

#include <optional>
#include <string>

#include "menulet/platform/native.h"

class QMenu;
class QSystemTrayIcon;

namespace veltro::menulet::native {

class TrayHost : public QObject {
  public:
    explicit TrayHost(QObject* parent);
    ~TrayHost() override;

    void init(const QString& title, const image& picture);
    void addMenuItem(int number, const QString& title, bool disabled);
    void addSeparator();
    void clearMenu();
    void exitLoop();
    void showNotification(int number, const QString& title, const QString& body,
                          const image& picture, double timeout);

  private:
    void updateEnabled();
    void withdrawNotification();

    QMenu* m_menu = nullptr;
    QSystemTrayIcon* m_icon = nullptr;
    std::optional<int> m_delivered;  // the number of the notification on screen
    unsigned m_deliveries = 0;       // tells a stale withdrawal timer from a current one
};

// The status item's picture: the bytes drawn into 16 by 16 (and 32 by 32 for dense
// screens), marked as a template; a plain mark when they give no picture.
QIcon templateIcon(const image& picture);

}  // namespace veltro::menulet::native
