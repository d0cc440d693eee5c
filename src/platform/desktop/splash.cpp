/*
 * Shows the splash on X11 from its own thread: the PNG is decoded from memory with cairo,
 * flattened onto black with the version text drawn in, and put in an override-redirect window
 * centred on the primary monitor's work area. The thread then polls two descriptors, the X
 * connection and one eventfd shared by the whole process. post_splash_close only writes to that
 * eventfd, so it can run on any thread and the loop ends on the next wake-up. The window's handle
 * goes through splash_publish and splash_withdraw, so a close asked for before the window existed
 * still reaches it. Every failure returns quietly, and the connection is closed on each return
 * path.
 */
#include "platform/desktop/splash.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace korvex {

namespace {

// The close request's wake-up: one eventfd for the whole process, never closed, so a
// late close can never reach a file descriptor that was reused.
int wake_fd() {
    // Created on the first call; -1 when eventfd fails, which show_splash checks before drawing
    // anything. Non-blocking, so the read in the loop never stalls on an empty counter.
    static const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd;
}

// Read position over the PNG bytes in memory; the span does not own them.
struct PngCursor {
    std::span<const unsigned char> bytes;
    std::size_t at = 0;
};

cairo_status_t read_png(void* closure, unsigned char* data, unsigned int length) {
    auto* cursor = static_cast<PngCursor*>(closure);
    // A request past the end fails the decode instead of reading beyond the buffer: with 100 bytes
    // and at = 96, a request for 8 sees 4 < 8. at only grows by lengths that passed this check, so
    // the subtraction cannot wrap.
    if (cursor->bytes.size() - cursor->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, cursor->bytes.data() + cursor->at, length);
    cursor->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// The picture with the version drawn in, opaque.
cairo_surface_t* splash_picture(const SplashConfig& config) {
    PngCursor cursor{config.png};
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(read_png, &cursor);
    // cairo returns an error surface, not null, when decoding fails, so only its status tells.
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    // RGB24 has no alpha channel, so the result is opaque whatever the source was.
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(out);
    // Transparent parts of an RGBA picture show black.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);

    // The text ends 16 px from the right edge, and its line's top sits 26 px above the bottom. The
    // baseline is that top plus the font's ascent; with an 850 px wide picture and a 40 px
    // advance, the pen starts at x = 794.
    const std::string text = "v" + config.version;
    cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 13);
    cairo_font_extents_t font{};
    cairo_font_extents(cr, &font);
    cairo_text_extents_t extents{};
    cairo_text_extents(cr, text.c_str(), &extents);
    // Right edge at width - 16, top of the line at height - 26.
    cairo_move_to(cr, (width - 16) - extents.x_advance, (height - 26) + font.ascent);
    cairo_set_source_rgb(cr, 122 / 255.0, 173 / 255.0, 91 / 255.0);
    cairo_show_text(cr, text.c_str());
    // The context is destroyed before the surfaces it draws on; the flush makes the pixels final
    // before the surface is painted elsewhere.
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    cairo_surface_flush(out);
    return out;
}

// The primary monitor's work area: the monitor (XRandR) less what the desktop's panels
// take (_NET_WORKAREA, which spans every monitor); the whole screen when neither is known.
void work_area(Display* display, int screen, long area[4]) {
    const Window root = RootWindow(display, screen);
    long monitor[4] = {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    int count = 0;
    if (XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count)) {
        // The last monitor marked primary wins, and the first one when none is; with no monitors
        // the whole screen stays.
        int pick = 0;
        for (int i = 0; i < count; ++i)
            if (monitors[i].primary) pick = i;
        if (count > 0) {
            monitor[0] = monitors[pick].x;
            monitor[1] = monitors[pick].y;
            monitor[2] = monitors[pick].width;
            monitor[3] = monitors[pick].height;
        }
        XRRFreeMonitors(monitors);
    }
    for (int i = 0; i < 4; ++i) area[i] = monitor[i];
    const Atom workarea = XInternAtom(display, "_NET_WORKAREA", True);
    if (workarea == None) return;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Only the first four values are asked for, the first desktop's rectangle.
    if (XGetWindowProperty(display, root, workarea, 0, 4, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && format == 32 && items >= 4) {
        // Xlib hands back 32-bit properties as an array of long. The result is the overlap of
        // monitor and work area: monitor 0,0,1920,1080 and work area 0,27,3840,1053 give
        // 0,27,1920,1053. With no overlap the monitor is kept.
        const auto* w = reinterpret_cast<const long*>(data);
        const long left = std::max(monitor[0], w[0]);
        const long top = std::max(monitor[1], w[1]);
        const long right = std::min(monitor[0] + monitor[2], w[0] + w[2]);
        const long bottom = std::min(monitor[1] + monitor[3], w[1] + w[3]);
        if (right > left && bottom > top) {
            area[0] = left;
            area[1] = top;
            area[2] = right - left;
            area[3] = bottom - top;
        }
    }
    // Freed even when the type or format did not match.
    if (data) XFree(data);
}

void paint(cairo_surface_t* target, cairo_surface_t* picture) {
    cairo_t* cr = cairo_create(target);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
}

void splash_trace(const SplashConfig& config, std::string_view step) {
    if (config.trace) config.trace(step);
}

}  // namespace

// The handle is not used: one eventfd serves whichever splash is showing. Writes add to its
// counter, and a single read empties it.
void post_splash_close(std::uintptr_t) {
    const std::uint64_t one = 1;
    // A failed wake-up is ignored, as any failure of the splash.
    [[maybe_unused]] const auto written = write(wake_fd(), &one, sizeof one);
}

struct SplashDisplay {
    Display* x = nullptr;
};

SplashDisplay* open_splash_display() {
    Display* display = XOpenDisplay(nullptr);
    return display ? new SplashDisplay{display} : nullptr;
}

void show_splash(const SplashConfig& config, SplashFlags& flags, SplashDisplay* connection) {
    // Its own connection: the splash never shares the main thread's display.
    struct Owned {
        SplashDisplay* connection;
        ~Owned() {
            if (connection) XCloseDisplay(connection->x);
            delete connection;
        }
    } owned{connection};
    if (!connection) return;
    Display* display = connection->x;
    // Test builds only: waits in 10 ms steps until the close has been asked for.
    while (config.after_ready && !flags.splash_close_requested.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!splash_png_acceptable(config.png) || wake_fd() < 0) return;
    cairo_surface_t* picture = splash_picture(config);
    if (!picture) return;
    const int width = cairo_image_surface_get_width(picture);
    const int height = cairo_image_surface_get_height(picture);

    const int screen = DefaultScreen(display);
    long area[4];
    work_area(display, screen, area);
    // Centred in the work area: area 0,27,1920,1053 with an 850 x 470 picture gives x = 535, y =
    // 318.
    const int x = static_cast<int>(area[0] + (area[2] - width) / 2);
    const int y = static_cast<int>(area[1] + (area[3] - height) / 2);

    // Override-redirect: no frame, not in the task bar, never takes the focus, above the
    // windows of the desktop.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XStoreName(display, window, "Korvex");
    XClassHint class_hint{const_cast<char*>("korvex-splash"), const_cast<char*>("KorvexSplash")};
    XSetClassHint(display, window, &class_hint);
    const Atom window_type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom splash_type = XInternAtom(display, "_NET_WM_WINDOW_TYPE_SPLASH", False);
    XChangeProperty(display, window, window_type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&splash_type), 1);

    cairo_surface_t* target =
        cairo_xlib_surface_create(display, window, DefaultVisual(display, screen), width, height);
    XMapRaised(display, window);
    XFlush(display);
    splash_trace(config, "splash shown");

    const auto handle = static_cast<std::uintptr_t>(window);
    if (splash_publish(flags, handle, post_splash_close))
        splash_trace(config, "splash closes itself");

    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_fd(), POLLIN, 0}};
    bool open = true;
    while (open) {
        // Xlib may already have read events into its queue, where poll would not see them, so the
        // queue is emptied before each wait.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            // count 0 marks the last Expose of a series, so the picture is painted once per
            // series.
            if (event.type == Expose && event.xexpose.count == 0) paint(target, picture);
            if (event.type == DestroyNotify) open = false;
        }
        XFlush(display);
        if (!open) break;
        // An interrupted poll goes round again; any other error ends the splash.
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto got = read(wake_fd(), &count, sizeof count);
            open = false;
        }
    }

    // The slot is cleared before the window goes. A close posted after that only writes to the
    // eventfd, which stays open.
    splash_withdraw(flags, handle);
    cairo_surface_destroy(target);
    XDestroyWindow(display, window);
    cairo_surface_destroy(picture);
    splash_trace(config, "splash closed");
}

}  // namespace korvex
