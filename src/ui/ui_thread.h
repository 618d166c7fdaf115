#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "ui/engine.h"

namespace veltro::ui {

// The program's UI thread: one thread of our own that runs posted tasks one at a time, in
// the order they arrived. Start-up, every script-callable operation and every status-bar
// handler run here, so they never overlap each other. The engine's thread stays free, which
// is what lets a task here wait on engine calls.
class UiThread {
  public:
    UiThread();
    // Runs the tasks already posted, then stops the thread.
    ~UiThread();
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    // Any thread, including the UI thread itself (the task then runs after the current one).
    void post(std::function<void()> task);
    // A dispatcher for WindowOptions::dispatch that posts here.
    Dispatcher dispatcher();
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

  private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;  // last: starts after the members it uses exist
};

}  // namespace veltro::ui
