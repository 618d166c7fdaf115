/*
 * Implements the native half for tests: each function that acts packs its arguments into a
 * NativeCall and appends it to one process-wide record, while the two queries at the end give
 * fixed answers and record nothing.
 */
#include "recording_native.h"

#include <utility>

namespace veltro::test {

RecordingNative& RecordingNative::instance() {
    // Built at first use; the language makes this happen once even if threads arrive together.
    static RecordingNative r;
    return r;
}

void RecordingNative::record(NativeCall call) {
    const std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
}

std::vector<NativeCall> RecordingNative::take() {
    const std::lock_guard lock(m_mutex);
    // Taking and emptying happen under one lock, so a call recorded by another thread lands either
    // in this batch or in the next.
    return std::exchange(m_calls, {});
}

}  // namespace veltro::test

namespace veltro::menulet::native {
namespace {

test::NativeCall call(std::string what, int number = -1, std::string title = {}) {
    test::NativeCall c;
    c.what = std::move(what);
    c.number = number;
    c.title = std::move(title);
    return c;
}

// hasKind is needed because an absent kind and an empty one both leave kind empty. Of the
// picture's bytes only their number is kept.
void withPicture(test::NativeCall& c, const image& picture) {
    c.hasKind = picture.kind.has_value();
    c.kind = picture.kind.value_or("");
    c.length = static_cast<std::size_t>(picture.length());
}

void record(test::NativeCall c) { test::RecordingNative::instance().record(std::move(c)); }

}  // namespace

void init(const std::string& title, const image& picture) {
    auto c = call("init", -1, title);
    withPicture(c, picture);
    record(std::move(c));
}

void add_menu_item(int number, const std::string& title, bool disabled) {
    auto c = call("item", number, title);
    c.disabled = disabled;
    record(std::move(c));
}

void add_separator_item() { record(call("separator")); }
void clear_menu_items() { record(call("clear")); }
void exit_loop() { record(call("exit")); }
void native_loop() { record(call("loop")); }

// The unnamed parameter, the body, isn't recorded, so tests can't compare it.
void display_notification(int number, const std::string& title, const std::string&,
                          const image& picture, double timeout) {
    auto c = call("notify", number, title);
    withPicture(c, picture);
    c.timeout = timeout;
    record(std::move(c));
}

void set_clipboard_string(const std::string& text) { record(call("clip", -1, text)); }
clipboard_content get_clipboard_content() { return {}; }
bool has_status_area() { return true; }

}  // namespace veltro::menulet::native
