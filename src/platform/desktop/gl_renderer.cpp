// Asking the display which OpenGL renderer it offers, through a GL context GTK makes on a
// window of one pixel that is never shown.
#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include "platform/desktop/gl_renderer.h"

namespace korvex {

std::string display_gl_renderer() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return {};
    GdkWindowAttr attributes{};
    attributes.window_type = GDK_WINDOW_TOPLEVEL;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.width = 1;
    attributes.height = 1;
    GdkWindow* probe = gdk_window_new(
        gdk_screen_get_root_window(gdk_display_get_default_screen(display)), &attributes, 0);
    if (!probe) return {};
    std::string renderer;
    GError* error = nullptr;
    if (GdkGLContext* context = gdk_window_create_gl_context(probe, &error)) {
        if (gdk_gl_context_realize(context, &error)) {
            gdk_gl_context_make_current(context);
            if (const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER)))
                renderer = text;
            gdk_gl_context_clear_current();
        }
        g_object_unref(context);
    }
    if (error) g_error_free(error);
    gdk_window_destroy(probe);
    return renderer;
}

}  // namespace korvex
