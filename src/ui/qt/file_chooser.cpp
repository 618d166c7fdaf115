/*
 * Opens a file dialog from script arguments and reports a single choice through a callback. The
 * arguments are copied into strings first, because the dialog is created only on a later turn of
 * the event loop. From then on nothing blocks: the dialog's finished signal leads to the callback,
 * with a file URL or null. In open mode a folder recorded by the dialog takes precedence over its
 * normal selection.
 */
#include "ui/qt/file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

namespace veltro::ui::qt {
namespace {

// A missing argument and a nothing value both give an empty string, so callers need no length
// check.
QString argText(const std::vector<Value>& args, std::size_t i) {
    if (i >= args.size() || args[i].isNothing()) return {};
    return QString::fromStdString(args[i].text());
}

// "Desc|*.a;*.b|All|*.*" pairs become Qt's "Desc (*.a *.b);;All (*.*)".
QString qtFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // A last part without a partner is dropped: "A|*.a|B" gives "A (*.a)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        out << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return out.join(QStringLiteral(";;"));
}

// A dialog that also takes a folder whose name ends in ".EXT" as the chosen item in open
// mode: application bundles (wow.app) are folders, which the plain dialog would enter.
class ChooserDialog : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;

    QString bundleSuffix;  // ".EXT", or empty
    QString chosenBundle;

  protected:
    void accept() override {
        const QStringList files = selectedFiles();
        if (!bundleSuffix.isEmpty() && files.size() == 1) {
            const QFileInfo info(files.front());
            if (info.isDir() && info.fileName().endsWith(bundleSuffix)) {
                chosenBundle = info.absoluteFilePath();
                // QDialog's version closes the dialog as accepted and bypasses QFileDialog's own
                // handling of folders.
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }
};

}  // namespace

void openFileChooser(QWidget* parent, const std::vector<Value>& args,
                     std::function<void(Value)> done) {
    // Both "#save" and "save" select the same mode.
    const QString mode = argText(args, 0).remove(u'#');
    const QString filter = qtFilter(argText(args, 1));
    const QString ext = argText(args, 2);
    const QString initial = argText(args, 3);
    const QString caption = argText(args, 4);
    QPointer<QWidget> owner(parent);
    // The parent is also the timer's context: if it is destroyed first, the dialog never opens and
    // done is not called.
    QTimer::singleShot(
        0, parent, [owner, mode, filter, ext, initial, caption, done = std::move(done)] {
            auto* dialog = new ChooserDialog(owner, caption, initial, filter);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            if (mode == QLatin1String("save")) {
                dialog->setAcceptMode(QFileDialog::AcceptSave);
                dialog->setFileMode(QFileDialog::AnyFile);
                if (!ext.isEmpty()) dialog->setDefaultSuffix(ext);
            } else if (mode == QLatin1String("folder") || mode == QLatin1String("directory")) {
                dialog->setFileMode(QFileDialog::Directory);
            } else {
                // Any other mode, an empty one included, picks an existing file. With ext "app"
                // the suffix is ".app", so a folder "wow.app" can be chosen too.
                dialog->setFileMode(QFileDialog::ExistingFile);
                if (!ext.isEmpty()) dialog->bundleSuffix = u'.' + ext;
            }
            QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done](int result) {
                const QStringList files = dialog->chosenBundle.isEmpty()
                                              ? dialog->selectedFiles()
                                              : QStringList{dialog->chosenBundle};
                if (result == QDialog::Accepted && !files.isEmpty()) {
                    done(Value(QUrl::fromLocalFile(files.front()).toString().toStdString()));
                } else {
                    done(Value::null());
                }
            });
            // Returns at once, unlike exec(); the result arrives in the finished handler above.
            dialog->open();
        });
}

}  // namespace veltro::ui::qt
