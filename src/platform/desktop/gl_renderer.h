// The OpenGL renderer the display offers, and whether it draws on the processor.
// With such a renderer (Mesa's llvmpipe, as in a virtual machine or on a desktop without a
// graphics driver) every composited frame of the web view is rasterised by the processor
// over the whole window, several times what drawing the page without GL costs; the window
// then asks WebKit to draw without GL. A real graphics card keeps WebKit's own choice.
#pragma once

#include <string>
#include <string_view>

namespace korvex {

// Mesa's software renderers (llvmpipe, softpipe, swrast) by their GL_RENDERER text.
bool is_software_renderer(std::string_view gl_renderer);

// GL_RENDERER of a context made on the default display; "" when the display offers no
// OpenGL. GTK's main thread, after gtk_init.
std::string display_gl_renderer();

}  // namespace korvex
