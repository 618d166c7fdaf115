/*
 * Forwards element operations to the window's page through a shared handle that pairs a host with
 * an element id. Each operation first turns the handle's weak reference into a strong one, which
 * keeps the host alive during the call, and returns an error if that fails. Lookups wrap the id
 * they get in a new handle on the same host; the other operations return the host's answer
 * unchanged.
 */
#include "ui/engine.h"

namespace veltro::ui {

// Not copyable, because the destructor releases the id and a second copy would release it twice.
// Copies of an Element share one Handle instead.
struct Element::Handle {
    std::weak_ptr<detail::ElementHost> host;
    std::uint64_t id = 0;

    Handle(std::weak_ptr<detail::ElementHost> h, std::uint64_t i) : host(std::move(h)), id(i) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (auto h = host.lock()) h->release(id);
    }

    std::expected<std::shared_ptr<detail::ElementHost>, Error> lock() const {
        if (auto h = host.lock()) return h;
        return std::unexpected(Error("the element's window is gone"));
    }
};

Element detail::ElementHost::makeElement(std::uint64_t id) {
    // The host must itself be owned by a shared_ptr: otherwise weak_from_this is empty and the
    // element's operations report its window as gone.
    return Element(std::make_shared<const Element::Handle>(weak_from_this(), id));
}

std::uint64_t Element::id() const { return m_handle->id; }

std::expected<Element, Error> Element::select(std::string_view selector) const {
    auto host = m_handle->lock();
    if (!host) return std::unexpected(host.error());
    auto id = (*host)->select(m_handle->id, selector);
    if (!id) return std::unexpected(id.error());
    // The new id needs its own Handle, since that is what releases it later.
    return Element(std::make_shared<const Handle>(*host, *id));
}

std::expected<Element, Error> Element::child(std::size_t index) const {
    auto host = m_handle->lock();
    if (!host) return std::unexpected(host.error());
    auto id = (*host)->child(m_handle->id, index);
    if (!id) return std::unexpected(id.error());
    return Element(std::make_shared<const Handle>(*host, *id));
}

std::expected<std::string, Error> Element::attribute(std::string_view name) const {
    auto host = m_handle->lock();
    if (!host) return std::unexpected(host.error());
    return (*host)->attribute(m_handle->id, name);
}

std::expected<void, Error> Element::setStyle(std::string_view property,
                                             std::string_view value) const {
    auto host = m_handle->lock();
    if (!host) return std::unexpected(host.error());
    return (*host)->setStyle(m_handle->id, property, value);
}

std::expected<void, Error> Element::setHtml(std::string_view html, HtmlMode mode) const {
    auto host = m_handle->lock();
    if (!host) return std::unexpected(host.error());
    return (*host)->setHtml(m_handle->id, html, mode);
}

std::expected<void, Error> Element::setValue(const Value& value) const {
    auto host = m_handle->lock();
    if (!host) return std::unexpected(host.error());
    return (*host)->setValue(m_handle->id, value);
}

std::expected<Value, Error> Element::value() const {
    auto host = m_handle->lock();
    if (!host) return std::unexpected(host.error());
    return (*host)->value(m_handle->id);
}

}  // namespace veltro::ui
