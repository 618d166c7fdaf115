/*
 * Puts the status item, its menu, the notifications and the clipboard on Qt Widgets. Apart from
 * native_loop, the free functions at the end carry their work to the application's thread through
 * onAppThread, which blocks the caller until it is done; those for the item and its menu go on to
 * the single TrayHost. Clicks travel the other way: Qt's signals reach TrayHost, which reports
 * numbers through the callbacks of menulet_exports.h. init has to come first, since entries,
 * separators and notifications are dropped while there is no menu or icon.
 */
#include "menulet/platform/qt/tray.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <type_traits>

#include "menulet/menulet_exports.h"
#include "util/logger.h"

namespace veltro::menulet::native {
namespace {

constexpr int kIconSize = 16;

// Centres the source on a transparent square without distorting it. With size 16 and ratio 2.0 the
// canvas is 32 by 32 pixels, and a 64 by 32 source becomes 32 by 16, drawn at (0, 8).
QPixmap drawInto(const QPixmap& source, int size, qreal ratio) {
    QPixmap canvas(static_cast<int>(size * ratio), static_cast<int>(size * ratio));
    canvas.fill(Qt::transparent);
    const QPixmap scaled =
        source.scaled(canvas.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&canvas);
    painter.drawPixmap((canvas.width() - scaled.width()) / 2,
                       (canvas.height() - scaled.height()) / 2, scaled);
    painter.end();
    // Set only after painting: with the ratio already in place the painter would count in logical
    // units, and the offsets above are in pixels.
    canvas.setDevicePixelRatio(ratio);
    return canvas;
}

// Without a readable picture the item still needs something to click on.
QPixmap plainMark() {
    QPixmap mark(kIconSize, kIconSize);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    // Leaves a margin of 2 pixels on each side: a circle 12 wide inside the 16.
    painter.drawEllipse(2, 2, kIconSize - 4, kIconSize - 4);
    return mark;
}

// Answers a null pixmap for empty or unreadable bytes, which templateIcon replaces with the plain
// mark.
QPixmap decode(const image& picture) {
    QPixmap pixmap;
    if (!picture.bytes.empty())
        pixmap.loadFromData(picture.bytes.data(), static_cast<uint>(picture.bytes.size()));
    return pixmap;
}

// Null without an application, and also when the running one is not a QApplication, which widgets
// need.
QApplication* application() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

TrayHost* host() {
    // Made on the application's thread by the first call and kept until the process ends.
    static QPointer<TrayHost> instance;
    // The application is the parent and deletes the host with itself; the QPointer then reads as
    // null instead of dangling.
    if (!instance) instance = new TrayHost(QCoreApplication::instance());
    return instance;
}

// Runs fn on the application's thread and answers its result; from that thread directly.
// The application's thread never waits for the program, so waiting for it here is safe.
template <typename Fn>
auto onAppThread(Fn fn) -> std::invoke_result_t<Fn> {
    using Result = std::invoke_result_t<Fn>;
    QApplication* app = application();
    if (!app) {
        log::error("tray: there is no Qt application");
        // The default result stands for failure: false for has_status_area, empty content for the
        // clipboard.
        return Result();
    }
    // A blocking queued call to the thread it is made from would deadlock, so that case calls fn
    // directly.
    if (QThread::currentThread() == app->thread()) return fn();
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        // The references to result and fn, and those fn holds to the caller's arguments, stay
        // valid because the caller is blocked until the lambda has run.
        QMetaObject::invokeMethod(
            app, [&result, &fn] { result = fn(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

image pictureFrom(const QMimeData& data, const char* format, const char* kind) {
    const QByteArray bytes = data.data(QString::fromLatin1(format));
    image out;
    out.kind = kind;
    out.bytes.assign(bytes.begin(), bytes.end());
    return out;
}

}  // namespace

QIcon templateIcon(const image& picture) {
    QPixmap source = decode(picture);
    if (source.isNull()) {
        // Logged only when bytes were given; having no picture at all is an ordinary case.
        if (!picture.bytes.empty()) log::info("tray: the status item's picture can't be read");
        source = plainMark();
    }
    QIcon icon;
    icon.addPixmap(drawInto(source, kIconSize, 1.0));
    icon.addPixmap(drawInto(source, kIconSize, 2.0));
    icon.setIsMask(true);  // drawn in the menu bar's own colours
    return icon;
}

TrayHost::TrayHost(QObject* parent) : QObject(parent) {}

// The icon does not take ownership of its context menu and the menu has no parent, so it is
// deleted here. The icon is a child object and goes with the QObject base.
TrayHost::~TrayHost() { delete m_menu; }

void TrayHost::init(const QString& title, const image& picture) {
    // A repeated init keeps the menu, its entries and the connections and only changes picture and
    // tooltip; connecting again would report each click twice.
    if (!m_icon) {
        m_menu = new QMenu();
        connect(m_menu, &QMenu::aboutToShow, this, [this] { updateEnabled(); });
        m_icon = new QSystemTrayIcon(this);
        m_icon->setContextMenu(m_menu);
        connect(m_icon, &QSystemTrayIcon::activated, this,
                [](QSystemTrayIcon::ActivationReason reason) {
                    // Only a plain click is reported, with -1 as the left click's number. Other
                    // reasons, such as a double click or the request for the context menu, are
                    // ignored.
                    if (reason == QSystemTrayIcon::Trigger) tray_callback(-1);
                });
        connect(m_icon, &QSystemTrayIcon::messageClicked, this, [this] {
            log::info("in tray didActivateNotification");
            if (!m_delivered) return;
            const int number = *m_delivered;
            // Qt's signal doesn't say which message was clicked, hence the remembered number. It
            // is cleared before the callback, since a handler run directly may show a new
            // notification whose number a later reset would wipe out. A second activation finds
            // nothing.
            m_delivered.reset();
            notification_callback(number);
        });
    }
    m_icon->setIcon(templateIcon(picture));
    m_icon->setToolTip(title);
    m_icon->show();
}

void TrayHost::updateEnabled() {
    for (QAction* action : m_menu->actions()) {
        // A separator carries no number; its empty data would read as 0 and ask about the first
        // entry.
        if (action->isSeparator()) continue;
        action->setEnabled(tray_enabled(action->data().toInt()) != 0);
    }
}

void TrayHost::addMenuItem(int number, const QString& title, bool disabled) {
    if (!m_menu) return;
    QAction* action = m_menu->addAction(title);
    // updateEnabled reads the number back from here when the menu opens.
    action->setData(number);
    action->setEnabled(!disabled);
    connect(action, &QAction::triggered, this, [number] { tray_callback(number); });
}

void TrayHost::addSeparator() {
    if (m_menu) m_menu->addSeparator();
}

void TrayHost::clearMenu() {
    if (m_menu) m_menu->clear();
}

void TrayHost::withdrawNotification() {
    // The system takes the message away by the timeout it was given; from now on an
    // activation of it no longer counts.
    m_delivered.reset();
}

void TrayHost::exitLoop() {
    withdrawNotification();
    if (m_icon) m_icon->hide();  // takes its messages off the screen with it
    // Makes the exec call in native_loop return.
    QCoreApplication::exit(0);
}

void TrayHost::showNotification(int number, const QString& title, const QString& body,
                                const image& picture, double timeout) {
    if (!m_icon) {
        log::info("tray: no status item for notification {}", number);
        return;
    }
    QIcon icon;
    if (picture.kind) icon = QIcon(decode(picture));
    // Seconds to milliseconds: 2.5 becomes 2500.
    const int milliseconds = timeout > 0 ? static_cast<int>(timeout * 1000) : 0;
    // Replaces the number of an earlier notification, so an activation counts for the latest one
    // only.
    m_delivered = number;
    const unsigned delivery = ++m_deliveries;
    m_icon->showMessage(title, body, icon, milliseconds);
    log::info("in tray didDeliverNotification");
    if (timeout > 0) {
        log::info("starting timer (timeout = {:f}) for {}", timeout, number);
        QTimer::singleShot(milliseconds, this, [this, delivery, number] {
            log::info("in clearNotificationTimer {}", number);
            // A timer acts only if nothing was shown since its own delivery. If delivery 1 has 10
            // seconds and delivery 2 follows after 4, the first timer finds the counter at 2 and
            // leaves the newer notification alone.
            if (delivery == m_deliveries) withdrawNotification();
        });
    }
}

void init(const std::string& title, const image& picture) {
    onAppThread([&] { host()->init(QString::fromStdString(title), picture); });
}

void add_menu_item(int number, const std::string& title, bool disabled) {
    onAppThread([&] { host()->addMenuItem(number, QString::fromStdString(title), disabled); });
}

void add_separator_item() {
    onAppThread([] { host()->addSeparator(); });
}

void clear_menu_items() {
    onAppThread([] { host()->clearMenu(); });
}

void exit_loop() {
    onAppThread([] { host()->exitLoop(); });
}

void native_loop() {
    QApplication* app = application();
    if (!app || QThread::currentThread() != app->thread()) {
        log::error("tray: the event loop runs only on the Qt application's thread");
        return;
    }
    QApplication::exec();
}

void display_notification(int number, const std::string& title, const std::string& body,
                          const image& picture, double timeout) {
    onAppThread([&] {
        host()->showNotification(number, QString::fromStdString(title),
                                 QString::fromStdString(body), picture, timeout);
    });
}

void set_clipboard_string(const std::string& text) {
    onAppThread([&] { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); });
}

clipboard_content get_clipboard_content() {
    return onAppThread([] {
        clipboard_content out;
        // The clipboard keeps ownership of this object, so everything needed is copied into out
        // before leaving the application's thread.
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data) return out;
        if (data->hasUrls()) {
            const QList<QUrl> urls = data->urls();
            if (urls.isEmpty()) return out;
            for (const QUrl& url : urls)
                if (url.isLocalFile()) out.files.push_back(url.toLocalFile().toStdString());
            // A list of web addresses only is no list of files: it is read as text below.
            if (!out.files.empty()) return out;
        }
        // Pictures come before text, so content offering both gives only the picture. Its bytes
        // are passed on still encoded.
        if (data->hasFormat(QStringLiteral("image/png"))) {
            out.picture = pictureFrom(*data, "image/png", "png");
            return out;
        }
        if (data->hasFormat(QStringLiteral("image/tiff"))) {
            out.picture = pictureFrom(*data, "image/tiff", "tiff");
            return out;
        }
        if (data->hasText()) out.text = data->text().toStdString();
        return out;
    });
}

bool has_status_area() {
    return onAppThread([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
}

}  // namespace veltro::menulet::native
