/*
 * Checks the file dialog that a page opens through view.selectFile, including its caption, its
 * filters and the answer the page gets. The page call blocks the test thread until the dialog
 * closes, so a timer on Qt's thread is set up beforehand to find and answer the dialog. What it
 * saw travels back through a future.
 */
#include "engine_fixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <future>

namespace veltro::test {
namespace {

using ui::Value;

// The system's file dialog, answered the way a user would: this test reaches into the
// engine's thread, finds the dialog once it is open and accepts or rejects it there.
struct Seen {
    std::string caption;
    std::string filters;
};

// Returns at once; an empty `choose` means cancel.
std::future<Seen> answerFileDialog(std::string choose) {
    // Shared because a promise cannot be copied, while both the queued lambda and the timer's slot
    // hold it.
    auto promise = std::make_shared<std::promise<Seen>>();
    auto seen = promise->get_future();
    QMetaObject::invokeMethod(
        qApp,
        [promise, choose] {
            // The dialog does not exist yet at this point, so the timer looks for it again every 5
            // ms.
            auto* timer = new QTimer(qApp);
            QObject::connect(timer, &QTimer::timeout, qApp, [timer, promise, choose] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    auto* dialog = qobject_cast<QFileDialog*>(w);
                    if (!dialog || !dialog->isVisible()) continue;
                    // Deleted later and not directly, because this code is running inside the
                    // timer's own slot.
                    timer->deleteLater();
                    // Read before the dialog is answered, while it is still open.
                    const Seen s{dialog->windowTitle().toStdString(),
                                 dialog->nameFilters().join(QStringLiteral(";;")).toStdString()};
                    if (choose.empty()) {
                        dialog->reject();
                    } else {
                        // Typed into the name field, as a user would.
                        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                        if (name) name->setText(QString::fromStdString(choose));
                        static_cast<QDialog*>(dialog)->accept();  // public as a QDialog
                    }
                    promise->set_value(s);
                    return;
                }
            });
            timer->start(5);
        },
        Qt::QueuedConnection);
    return seen;
}

class FileChooserTest : public EngineTest {};

TEST_F(FileChooserTest, AnswersTheChosenFileAsUrlOrNullOnCancel) {
    TempDir dir;
    writeFile(dir / "wow.txt", "x");
    load(R"(<script>
function choose(dir) { return view.selectFile('open', 'Text files|*.txt;*.text|All|*.*', 'txt', dir, '选择文件'); }
</script>)");
    struct Case {
        const char* name;
        std::string choose;
        Value expected;
    };
    const Case cases[] = {
        {"chosen", (dir / "wow.txt").string(), Value("file://" + (dir / "wow.txt").string())},
        {"cancelled", "", Value::null()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the page call, which would otherwise wait for a dialog that nobody
        // answers.
        auto seen = answerFileDialog(c.choose);
        EXPECT_EQ(call("choose", {dir.path().string()}), c.expected);
        const Seen s = seen.get();
        EXPECT_EQ(s.caption, "选择文件");
        // The page's pairs of name and pattern become Qt's filter form: "Text files|*.txt;*.text"
        // turns into "Text files (*.txt *.text)".
        EXPECT_EQ(s.filters, "Text files (*.txt *.text);;All (*.*)");
    }
}

}  // namespace
}  // namespace veltro::test
