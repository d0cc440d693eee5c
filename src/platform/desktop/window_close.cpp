// The close request: the page is asked and runs the exit flow; when it does not answer in
// time, or is gone, the window runs the orderly exit itself. A page that crashed on its own
// is loaded again.
#include "platform/desktop/window_parts.h"

#include <chrono>

namespace korvex::window_parts {

namespace {

void act_on_close_step(WebWindow* w, CloseStep step);

gboolean close_deadline(gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    w->close_timer = 0;
    act_on_close_step(w, close_deadline_check(w->close, std::chrono::steady_clock::now()));
    return G_SOURCE_REMOVE;
}

void act_on_close_step(WebWindow* w, CloseStep step) {
    switch (step) {
        case CloseStep::SendToPage:
            window_trace(w, "close requested");
            queue_event(w, {"window:close-requested", "{}", true});
            if (w->close_timer) g_source_remove(w->close_timer);
            w->close_timer =
                g_timeout_add(static_cast<guint>(kCloseAnswerTime.count()) + 20, close_deadline, w);
            break;
        case CloseStep::ExitNow:
            window_trace(w, "orderly exit by the window");
            if (w->close_timer) g_source_remove(w->close_timer);
            w->close_timer = 0;
            w->handlers.orderly_exit();
            break;
        case CloseStep::Wait:
        case CloseStep::Nothing:
            break;
    }
}

}  // namespace

void close_event_taken(GObject* source, GAsyncResult* result, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    const bool taken = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    if (taken) {
        window_trace(w, "close request taken by the page");
        close_answered(w->close);
        if (w->close_timer) g_source_remove(w->close_timer);
        w->close_timer = 0;
    } else {
        // No page to run the exit flow.
        act_on_close_step(w, page_died(w->close));
    }
}

void request_close(WebWindow* w) {
    act_on_close_step(w, close_requested(w->close, std::chrono::steady_clock::now()));
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    request_close(static_cast<WebWindow*>(data));
    return TRUE;  // the page decides
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    window_trace(w, "web process ended");
    const CloseStep step = page_died(w->close);
    act_on_close_step(w, step);
    // A page that crashed on its own is loaded again (a few times at most), so the user
    // is not left with an empty window, or with the splash when it had not shown yet.
    if (step == CloseStep::Nothing && !w->close.exit_started && w->page_restarts < 3) {
        ++w->page_restarts;
        page_restarted(w->close);
        webkit_web_view_load_uri(w->view, "korvex://app/index.html");
    }
}

}  // namespace korvex::window_parts
