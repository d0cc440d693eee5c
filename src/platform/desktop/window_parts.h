// What the window's source files give one another: the window's record and each part's
// entry points. Only the files of this folder include it; the rest of the program sees
// web_window.h.
//
//   web_window.cpp       the window: made, placed and shown, brought forward, ended
//   page_files.cpp       the page's files, served under korvex://app/
//   event_queue.cpp      events to the page, in the order they were sent, from any thread
//   window_close.cpp     the close request the page answers, and the page's end
//   first_paint.cpp      the window kept off screen until the page has painted in it
//   view_lockdown.cpp    no navigation away from the page, no new windows, no view menu
//   message_bridge.cpp   the page's requests, the token that proves them, their answers
//   shell_op_runner.cpp  the shell operations: window, clipboard, documents folder
//   file_dialogs.cpp     the open and save dialogs
//   opener.cpp           addresses and exported files opened by the system
//
// Every function here runs on the GTK main thread unless it says otherwise.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/desktop/close_watch.h"
#include "platform/desktop/web_window.h"

namespace korvex {

struct QueuedEvent {
    std::string name;
    std::string payload;
    bool close_request = false;
};

struct WebWindow {
    WebWindowConfig config;
    WebWindowHandlers handlers;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitWebContext* context = nullptr;

    // The last button press in the page: dragging and resizing start from it.
    struct {
        guint button = 0;
        gint x_root = 0, y_root = 0;
        guint32 time = 0;
    } press;
    int last_width = -1, last_height = -1;
    CloseWatch close;
    guint close_timer = 0;
    int page_restarts = 0;
    GtkCssProvider* background = nullptr;  // the window's colour, set by the page
    // Given to the program's page alone (its top frame), carried by each of its requests.
    std::string bridge_token;
    // Mapped but drawn nowhere (an empty shape) until the page has painted in it.
    bool covered = false;
    guint reveal_timer = 0;
    std::function<void()> on_screen;  // what waits for the window to be on screen

    std::mutex events_mutex;
    std::deque<QueuedEvent> events;  // under events_mutex
    bool events_scheduled = false;   // under events_mutex
};

namespace window_parts {

inline constexpr const char* kScheme = "korvex";
inline constexpr const char* kPageOrigin = "korvex://app/";

inline void window_trace(WebWindow* w, std::string_view step) {
    if (w->handlers.trace) w->handlers.trace(step);
}

// Runs fn on the GTK main thread, after what is queued there already.
template <class F>
void on_main_thread(F&& fn) {
    auto* boxed = new std::function<void()>(std::forward<F>(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// ---- page_files.cpp
// The korvex scheme's handler; `data` is the window.
void serve_page_file(WebKitURISchemeRequest* request, gpointer data);

// ---- event_queue.cpp
// Any thread.
void queue_event(WebWindow* w, QueuedEvent event);

// ---- window_close.cpp
// The page's answer to the close request (the script that delivered it); `data` is the window.
void close_event_taken(GObject* source, GAsyncResult* result, gpointer data);
void request_close(WebWindow* w);
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data);

// ---- first_paint.cpp
void uncover_window(WebWindow* w);
bool map_window_covered(WebWindow* w);

// ---- view_lockdown.cpp
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data);
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer data);

// ---- message_bridge.cpp
BridgeAnswer null_answer();
BridgeAnswer error_answer(std::string text);
gboolean on_request(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data);
std::string new_bridge_token();
void give_page_the_token(WebKitUserContentManager* content, const std::string& token);

// ---- shell_op_runner.cpp
// The text argument `key`; throws std::invalid_argument when it is missing.
std::string string_arg(const nlohmann::json& args, const char* key);
// Answers through `reply`, at once or (dialogs, clipboard, opener) later.
void run_shell_op(WebWindow* w, const std::string& cmd, const nlohmann::json& args,
                  BridgeReply reply);

// ---- file_dialogs.cpp
void run_file_dialog(WebWindow* w, const nlohmann::json& args, bool save, BridgeReply reply);

// ---- opener.cpp
// Opens uri with its default application, answering nothing.
void open_uri_in_system(const std::string& uri);
// shell.opener.open_url, shell.opener.open_path and shell.opener.reveal.
void run_opener_op(WebWindow* w, const std::string& cmd, const nlohmann::json& args,
                   BridgeReply reply);

}  // namespace window_parts
}  // namespace korvex
