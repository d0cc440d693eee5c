// A web view in a hidden window paints nothing: shown at once, the window would stay
// empty until the page's first frame, a few hundred milliseconds later. On X11 the window
// is therefore mapped with an empty shape (nothing of it on screen, no input), so that the
// page draws itself, and uncovered when the page says it has painted, or after a bound.
#include "platform/desktop/window_parts.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <utility>

namespace korvex::window_parts {

namespace {

// The longest a covered window waits for the page's word: a page that cannot give it is
// broken, and a loaded machine may take a second or more over the first frame.
constexpr guint kRevealBoundMs = 3000;

}  // namespace

void uncover_window(WebWindow* w) {
    if (!w->covered) return;
    w->covered = false;
    if (w->reveal_timer) g_source_remove(w->reveal_timer);
    w->reveal_timer = 0;
    if (GdkWindow* gdk = gtk_widget_get_window(w->window)) {
        gdk_window_shape_combine_region(gdk, nullptr, 0, 0);
        gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
    }
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w->window), FALSE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(w->window), FALSE);
    gtk_window_present(GTK_WINDOW(w->window));
    window_trace(w, "window shown");
    if (auto shown = std::exchange(w->on_screen, {})) shown();
}

// Maps the realized window drawn nowhere; false where the display cannot shape windows.
bool map_window_covered(WebWindow* w) {
#ifdef GDK_WINDOWING_X11
    GdkWindow* gdk = gtk_widget_get_window(w->window);
    if (!gdk || !GDK_IS_X11_DISPLAY(gdk_window_get_display(gdk))) return false;
    cairo_region_t* nothing = cairo_region_create();
    gdk_window_shape_combine_region(gdk, nothing, 0, 0);
    gdk_window_input_shape_combine_region(gdk, nothing, 0, 0);
    cairo_region_destroy(nothing);
    // Not in the task bar nor given the focus while nothing of it can be seen.
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w->window), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(w->window), TRUE);
    w->covered = true;
    w->reveal_timer = g_timeout_add(
        kRevealBoundMs,
        [](gpointer data) -> gboolean {
            auto* ww = static_cast<WebWindow*>(data);
            ww->reveal_timer = 0;
            window_trace(ww, "the page did not say it had painted");
            uncover_window(ww);
            return G_SOURCE_REMOVE;
        },
        w);
    gtk_widget_show(w->window);
    window_trace(w, "window mapped, covered until the page has painted");
    return true;
#else
    (void)w;
    return false;
#endif
}

}  // namespace korvex::window_parts
