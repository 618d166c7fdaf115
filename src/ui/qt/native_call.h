#pragma once

// Native-to-script calls: a program thread posts an operation to the engine's thread and
// waits on a future-like state for its result. The state is shared, so an answer that
// arrives after the caller gave up lands harmlessly; and when every engine-side copy of a
// completion is dropped unanswered (page gone, window gone, engine stopped), the waiter is
// released with an error instead of waiting for ever.

#include "base/error.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace veltro::ui::qt {

template <typename T>
class Completion {
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<std::expected<T, Error>> result;

        void complete(std::expected<T, Error> r) {
            {
                std::lock_guard lock(mutex);
                if (result) return;  // the first answer wins
                result = std::move(r);
            }
            done.notify_all();
        }
    };
    // Engine-side copies share one guard; the last to go answers if nobody did.
    struct Guard {
        std::shared_ptr<State> state;
        explicit Guard(std::shared_ptr<State> s) : state(std::move(s)) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            state->complete(std::unexpected(Error("the engine dropped the call unanswered")));
        }
    };

  public:
    class Waiter {
      public:
        std::expected<T, Error> wait(std::optional<std::chrono::milliseconds> timeout) {
            std::unique_lock lock(m_state->mutex);
            auto ready = [this] { return m_state->result.has_value(); };
            if (!timeout) {
                m_state->done.wait(lock, ready);
            } else if (!m_state->done.wait_for(lock, *timeout, ready)) {
                return std::unexpected(Error("the engine did not answer in time"));
            }
            return std::move(*m_state->result);
        }

      private:
        friend class Completion;
        explicit Waiter(std::shared_ptr<State> s) : m_state(std::move(s)) {}
        std::shared_ptr<State> m_state;
    };

    Completion() = default;
    static std::pair<Completion, Waiter> make() {
        auto state = std::make_shared<State>();
        Completion c;
        c.m_guard = std::make_shared<Guard>(state);
        return {std::move(c), Waiter(state)};
    }

    void operator()(std::expected<T, Error> result) const {
        if (m_guard) m_guard->state->complete(std::move(result));
    }
    explicit operator bool() const { return m_guard != nullptr; }

  private:
    std::shared_ptr<Guard> m_guard;
};

// The engine-thread object of a window, reachable from any thread while it lives. The
// object clears the link (on its own thread) before it goes.
template <typename Target>
class Link {
  public:
    explicit Link(Target* target) : m_target(target) {}

    void clear() {
        std::lock_guard lock(m_mutex);
        m_target = nullptr;
    }
    // Queues fn(target) on the target's thread; false when the target is gone.
    bool post(std::function<void(Target*)> fn) {
        std::lock_guard lock(m_mutex);
        if (!m_target) return false;
        Target* target = m_target;
        return QMetaObject::invokeMethod(
            target, [target, fn = std::move(fn)] { fn(target); }, Qt::QueuedConnection);
    }
    bool onTargetThread() {
        std::lock_guard lock(m_mutex);
        return m_target && QThread::currentThread() == m_target->thread();
    }

  private:
    std::mutex m_mutex;
    Target* m_target;
};

// Runs start(target, completion) on the target's thread and waits for the completion.
template <typename T, typename Target>
std::expected<T, Error> callOn(Link<Target>& link,
                               std::function<void(Target*, Completion<T>)> start,
                               std::optional<std::chrono::milliseconds> timeout) {
    if (link.onTargetThread()) {
        return std::unexpected(Error("a page call cannot wait on the engine's own thread"));
    }
    auto [completion, waiter] = Completion<T>::make();
    const bool posted = link.post(
        [start = std::move(start), completion](Target* target) { start(target, completion); });
    completion = Completion<T>();  // only the engine side holds it now
    if (!posted) return std::unexpected(Error("the window is gone"));
    return waiter.wait(timeout);
}

}  // namespace veltro::ui::qt
