/*
 * Embeds the splash and icon PNG files into the executable's read-only data and returns each as a
 * byte span bounded by its start and end labels.
 */
#include "shell/artwork.h"

// The assembler reads the files named by the KORVEX_SPLASH_PNG and KORVEX_ICON_PNG macros at build
// time.
asm(".pushsection .rodata\n"
    ".balign 16\n"
    "korvex_splash_png:\n"
    ".incbin \"" KORVEX_SPLASH_PNG
    "\"\n"
    "korvex_splash_png_end:\n"
    ".balign 16\n"
    "korvex_icon_png:\n"
    ".incbin \"" KORVEX_ICON_PNG
    "\"\n"
    "korvex_icon_png_end:\n"
    ".popsection\n");

extern "C" {
extern const unsigned char korvex_splash_png[], korvex_splash_png_end[];
extern const unsigned char korvex_icon_png[], korvex_icon_png_end[];
}

namespace korvex {

std::span<const unsigned char> splash_png() {
    return {korvex_splash_png, korvex_splash_png_end};
}

std::span<const unsigned char> icon_png() {
    return {korvex_icon_png, korvex_icon_png_end};
}

}  // namespace korvex
