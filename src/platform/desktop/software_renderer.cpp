// Telling Mesa's processor-drawn OpenGL from a graphics card's by its renderer text.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "platform/desktop/gl_renderer.h"

namespace korvex {

bool is_software_renderer(std::string_view gl_renderer) {
    std::string lower(gl_renderer);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Software Rasterizer" (classic swrast)
    // and the "swrast" of some drivers' fallbacks.
    constexpr std::array<std::string_view, 4> kSoftware{"llvmpipe", "softpipe",
                                                        "software rasterizer", "swrast"};
    return std::any_of(kSoftware.begin(), kSoftware.end(), [&](std::string_view name) {
        return lower.find(name) != std::string::npos;
    });
}

}  // namespace korvex
