#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace veltro::ui::qt {

// The one object the page reaches through QWebChannel. Its slots only hand each message on
// and return at once: waiting here for page script would never get an answer, and a modal
// box opened here would freeze the page.
class Channel : public QObject {
    Q_OBJECT

  public:
    using Request = std::function<void(const QString& name, const QString& args, int id)>;
    using Answer = std::function<void(int id, bool ok, const QString& value)>;

    Channel(Request invoke, Request window, Answer answer, QObject* parent)
        : QObject(parent),
          m_invoke(std::move(invoke)),
          m_window(std::move(window)),
          m_answer(std::move(answer)) {}

  public slots:
    // view.NAME(...) for an operation the program defined.
    void invoke(const QString& name, const QString& args, int id) { m_invoke(name, args, id); }
    // The engine's own window operations (move, state, selectFile, ...).
    void window(const QString& name, const QString& args, int id) { m_window(name, args, id); }
    // The result of a global function native code called.
    void answer(int id, bool ok, const QString& value) { m_answer(id, ok, value); }

  private:
    Request m_invoke;
    Request m_window;
    Answer m_answer;
};

}  // namespace veltro::ui::qt
