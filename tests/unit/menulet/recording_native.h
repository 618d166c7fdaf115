#pragma once

// A native half that records what the portable half asks of it, in order.

#include <mutex>
#include <string>
#include <vector>

#include "menulet/platform/native.h"

namespace veltro::test {

struct NativeCall {
    std::string what;  // "init", "item", "separator", "exit", "notify", ...
    int number = -1;
    std::string title;
    bool disabled = false;
    bool hasKind = false;
    std::string kind;
    std::size_t length = 0;
    double timeout = 0;
};

class RecordingNative {
  public:
    static RecordingNative& instance();
    void record(NativeCall call);
    std::vector<NativeCall> take();

  private:
    std::mutex m_mutex;
    std::vector<NativeCall> m_calls;
};

}  // namespace veltro::test
