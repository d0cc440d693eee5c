/*
 * Holds the process's one set of splash flags and the close handshake between the splash thread
 * and the first janela_pronta. Each side stores its own fact, then swaps the handle slot to 0.
 * Whichever swap finds a non-zero handle posts the single close.
 */
#include "platform/desktop/splash_flags.h"

#include <cstring>

namespace korvex {

SplashFlags& splash_flags() {
    static SplashFlags flags;
    return flags;
}

void splash_publish(SplashFlags& flags, std::uintptr_t handle, const PostClose& post_close) {
    flags.splash_hwnd.exchange(handle);
    // If janela_pronta ran first, its swap found 0 and posted nothing; this load sees the request,
    // and this side takes the handle back and posts the close itself.
    if (flags.splash_close_requested.load()) {
        const std::uintptr_t taken = flags.splash_hwnd.exchange(0);
        if (taken != 0) post_close(taken);
    }
}

void splash_withdraw(SplashFlags& flags, std::uintptr_t handle) {
    std::uintptr_t expected = handle;
    // Compare-exchange leaves the slot alone when it holds another handle or was already emptied.
    flags.splash_hwnd.compare_exchange_strong(expected, 0);
}

void request_splash_close(SplashFlags& flags, const PostClose& post_close) {
    flags.splash_close_requested.exchange(true);
    const std::uintptr_t taken = flags.splash_hwnd.exchange(0);
    if (taken != 0) post_close(taken);
}

bool take_main_window_ready(SplashFlags& flags) {
    // exchange returns the old value: false only on the first call, so only that call gets true.
    return !flags.main_window_ready.exchange(true);
}

bool splash_png_acceptable(std::span<const unsigned char> png) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Signature, the IHDR chunk's length and type, width, height, depth, colour type.
    if (png.size() < 26 || std::memcmp(png.data(), kSignature, 8) != 0) return false;
    if (std::memcmp(png.data() + 12, "IHDR", 4) != 0) return false;
    const unsigned depth = png[24];
    const unsigned colour_type = png[25];
    // In the PNG standard, colour type 2 is RGB and 6 is RGBA.
    return depth == 8 && (colour_type == 2 || colour_type == 6);
}

}  // namespace korvex
