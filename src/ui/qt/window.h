#pragma once

#include "ui/engine.h"
#include "ui/qt/native_call.h"

#include <QString>

#include <memory>

namespace veltro::ui::qt {

class WindowCore;

// The Window and element operations as program threads call them: each is posted to the
// engine's thread and the caller waits for the page's answer.
class QtWindow final : public Window, public detail::ElementHost {
  public:
    explicit QtWindow(std::shared_ptr<Link<WindowCore>> link) : m_link(std::move(link)) {}
    ~QtWindow() override;

    void serve(ResourceProvider provider) override;
    std::expected<void, Error> loadHtml(std::string html) override;
    std::expected<Element, Error> root() override;
    std::expected<void, Error> addScript(std::string_view name) override;
    std::expected<Value, Error> call(std::string_view function, std::vector<Value> args) override;
    void define(std::string name, ScriptFunction function) override;
    void show() override;
    void hide() override;
    bool visible() override;
    void setCloseAction(CloseAction action) override;

    std::expected<std::uint64_t, Error> rootId() override;
    std::expected<std::uint64_t, Error> select(std::uint64_t parent,
                                               std::string_view selector) override;
    std::expected<std::uint64_t, Error> child(std::uint64_t parent, std::size_t index) override;
    std::expected<std::string, Error> attribute(std::uint64_t id, std::string_view name) override;
    std::expected<void, Error> setStyle(std::uint64_t id, std::string_view property,
                                        std::string_view value) override;
    std::expected<void, Error> setHtml(std::uint64_t id, std::string_view html,
                                       HtmlMode mode) override;
    std::expected<void, Error> setValue(std::uint64_t id, const Value& value) override;
    std::expected<Value, Error> value(std::uint64_t id) override;
    void release(std::uint64_t id) noexcept override;

  private:
    // Runs __veltro.run(op, args...) in the page.
    std::expected<Value, Error> runOp(const QString& op, const QString& args);
    std::expected<std::uint64_t, Error> newElement(const QString& op, const QString& args);
    // Queues fn on the engine's thread without waiting; from that thread too, after what is queued.
    void post(std::function<void(WindowCore*)> fn);

    std::shared_ptr<Link<WindowCore>> m_link;
};

}  // namespace veltro::ui::qt
