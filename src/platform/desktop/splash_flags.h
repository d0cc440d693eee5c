// The three process-wide flags through which the splash thread, janela_pronta and the
// second-launch callback meet, and the close handshake between the first two.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

namespace korvex {

struct SplashFlags {
    // The shown splash window's handle (its X window id), or 0.
    std::atomic<std::uintptr_t> splash_hwnd{0};
    // Set once by the first janela_pronta; never reset.
    std::atomic<bool> splash_close_requested{false};
    // Set once by the first janela_pronta; from then on a second launch brings the
    // window forward. Never reset.
    std::atomic<bool> main_window_ready{false};
};

// The flags of this process.
SplashFlags& splash_flags();

// Asks the splash window with this handle to close; called at most once per handle.
using PostClose = std::function<void(std::uintptr_t handle)>;

// The splash thread, once its window is shown: publishes the handle, then closes its own
// window when the close was requested before. Each side writes its own fact before it
// reads the other's, and whoever swaps the handle out of the slot posts the one close.
void splash_publish(SplashFlags& flags, std::uintptr_t handle, const PostClose& post_close);

// The splash side when its window is gone: clears the slot if it still holds this handle.
void splash_withdraw(SplashFlags& flags, std::uintptr_t handle);

// The first janela_pronta's half: records the request and closes a published splash.
void request_splash_close(SplashFlags& flags, const PostClose& post_close);

// True exactly for the first call in the process (janela_pronta's one-shot).
bool take_main_window_ready(SplashFlags& flags);

// Whether the splash picture can be shown: a PNG whose header says 8 bits per sample and
// colour type RGB or RGBA. Others (grey, palette, 16-bit) end the splash silently.
bool splash_png_acceptable(std::span<const unsigned char> png);

}  // namespace korvex
