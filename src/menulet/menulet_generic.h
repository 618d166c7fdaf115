#pragma once

// The records the program hands the status-bar host: menu entries, pictures and
// notifications. Platform-independent; the native half never sees them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace veltro::menulet {

// A picture format name; the host passes "png" for its status-item picture.
using ImageKind = std::string;

struct Image {
    ImageKind Kind;
    std::vector<std::uint8_t> Bytes;  // the encoded picture
};

// One entry of the status item's menu. Its number is its position in the list handed to
// Initialize, separators included.
struct MenuItem {
    std::string Title;              // empty: the entry is a separator
    std::function<bool()> Enabled;  // absent: always enabled
    std::function<void()> Handler;  // absent: choosing the entry does nothing
};

struct Notification {
    std::string Title;
    std::string Body;
    menulet::Image Image;                        // optional picture
    std::chrono::duration<double> Timeout{0.0};  // how long it stays; zero keeps it
    std::function<void()> Handler;               // what activating it does
};

}  // namespace veltro::menulet
