/*
 * Checks is_software_renderer against GL_RENDERER texts, each paired with whether it names
 * rendering done on the processor.
 */
#include <gtest/gtest.h>

#include "platform/desktop/gl_renderer.h"

namespace korvex {
namespace {

// GL_RENDERER texts as drivers give them: Mesa's processor-drawn ones, and graphics cards'
// (whose names may hold "soft" or "pipe" elsewhere).
TEST(SoftwareRenderer, TellsProcessorDrawnOpenGLFromAGraphicsCard) {
    struct Case {
        const char* renderer;
        bool software;
    };
    // Case differs between the first two rows, and the software name can sit inside another
    // driver's text; the false rows hold "Soft", "pipe", "LLVM" or "Mesa" beside a graphics card's
    // name, and one is empty.
    for (const Case c : {
             Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
             Case{"LLVMPIPE (LLVM 19.1.7, 128 bits)", true},
             Case{"softpipe", true},
             Case{"Software Rasterizer", true},
             Case{"Mesa DRI swrast", true},
             Case{"D3D12 (llvmpipe (LLVM 17.0.6, 256 bits))", true},
             Case{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
             Case{"AMD Radeon RX 6600 (radeonsi, navy_flounder, LLVM 15.0.6, DRM 3.49)", false},
             Case{"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
             Case{"virgl (Mesa Intel(R) Iris(R) Xe Graphics)", false},
             Case{"SVGA3D; build: RELEASE;  LLVM;", false},
             Case{"Softbank pipeline GPU", false},
             Case{"", false},
         }) {
        // Streaming the renderer text names the failing row, since every row shares this one
        // assertion.
        EXPECT_EQ(is_software_renderer(c.renderer), c.software) << c.renderer;
    }
}

}  // namespace
}  // namespace korvex
