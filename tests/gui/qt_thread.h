#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <type_traits>

namespace veltro::test {

// Runs fn on the application's (Qt's) thread and waits for its result: how a test looks at
// the objects a layer keeps to that thread.
template <typename Fn>
std::invoke_result_t<Fn> onQtThread(Fn fn) {
    if constexpr (std::is_void_v<std::invoke_result_t<Fn>>) {
        QMetaObject::invokeMethod(qApp, fn, Qt::BlockingQueuedConnection);
    } else {
        std::invoke_result_t<Fn> result{};
        QMetaObject::invokeMethod(
            qApp, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

}  // namespace veltro::test
