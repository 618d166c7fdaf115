/*
 * Detaches each task's thread, so callers cannot join it; an exception escaping the task
 * terminates the program.
 */
#include "main/app.h"

#include <thread>

namespace veltro {

void runInBackground(std::function<void()> task) { std::thread(std::move(task)).detach(); }

}  // namespace veltro
