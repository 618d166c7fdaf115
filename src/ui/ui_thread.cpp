/*
 * Runs posted tasks on one thread: post appends to a queue under the mutex and loop takes from its
 * front until the destructor's stop flag is set and the queue is empty.
 */
#include "ui/ui_thread.h"

namespace veltro::ui {

UiThread::UiThread() : m_thread([this] { loop(); }) {}

UiThread::~UiThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void UiThread::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

Dispatcher UiThread::dispatcher() {
    return [this](std::function<void()> task) { post(std::move(task)); };
}

void UiThread::loop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty()) return;  // stopping, and nothing left to run
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // The mutex is released here, so a task can call post without deadlock.
        task();
    }
}

}  // namespace veltro::ui
