// The splash window: the product picture with the version in its lower right corner, on a
// thread of its own with its own X display connection, until janela_pronta closes it.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/desktop/splash_flags.h"

namespace korvex {

struct SplashConfig {
    std::span<const unsigned char> png;  // 850 x 470, 8-bit RGB
    std::string version;                 // drawn as "v{version}"
    // Test builds only: shows the splash only after janela_pronta has asked it to close
    // (the late side of the handshake), and reports the splash's steps.
    bool after_ready = false;
    std::function<void(std::string_view)> trace{};
};

// The splash's own connection to the X server, or null without one.
struct SplashDisplay;

// Opens the splash's connection. Called on the main thread before the toolkit opens its
// own: opening a connection holds Xlib's process-wide lock until the server answers, and
// the toolkit's start-up grabs the server and then waits for that lock, so two threads
// opening at once can wait on each other for ever.
SplashDisplay* open_splash_display();

// The splash thread's body; takes over the connection and always closes it. Returns when
// the splash has closed, or at once when a step fails (no connection, a picture it cannot
// show): the splash only ever ends silently.
void show_splash(const SplashConfig& config, SplashFlags& flags, SplashDisplay* display);

// Asks the splash with this handle to close; safe from any thread, at any time.
void post_splash_close(std::uintptr_t handle);

}  // namespace korvex
