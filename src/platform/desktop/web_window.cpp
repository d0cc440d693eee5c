#include "platform/desktop/web_window.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <sys/random.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/desktop/close_watch.h"
#include "platform/desktop/file_filter.h"
#include "platform/desktop/shell_ops.h"
#include "platform/user_dirs.h"

namespace korvex {

using nlohmann::json;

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

namespace {

constexpr const char* kScheme = "korvex";
constexpr const char* kPageOrigin = "korvex://app/";

std::atomic<bool> g_loop_running{false};
std::atomic<int> g_exit_code{0};

void window_trace(WebWindow* w, std::string_view step) {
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

// ---- the page's files ------------------------------------------------------------------

void serve_page_file(WebKitURISchemeRequest* request, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::string path = webkit_uri_scheme_request_get_path(request);
    std::optional<ServedFile> file;
    if (std::string_view(uri).starts_with(kPageOrigin)) {
        if (path.empty() || path == "/") path = "/index.html";
        file = w->config.find_file(path);
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", w->config.csp.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    GInputStream* stream;
    gint64 length;
    if (file) {
        // Once headers are set, the type must be among them too, or scripts are refused.
        const std::string mime(file->mime);
        soup_message_headers_append(headers, "Content-Type", mime.c_str());
        stream = g_memory_input_stream_new_from_data(
            file->bytes.data(), static_cast<gssize>(file->bytes.size()), nullptr);
        length = static_cast<gint64>(file->bytes.size());
    } else {
        soup_message_headers_append(headers, "Content-Type", "text/plain; charset=utf-8");
        static constexpr char kMissing[] = "não encontrado";
        stream = g_memory_input_stream_new_from_data(kMissing, sizeof kMissing - 1, nullptr);
        length = sizeof kMissing - 1;
    }
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, file ? 200 : 404, nullptr);
    if (file)
        webkit_uri_scheme_response_set_content_type(response, std::string(file->mime).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// ---- events to the page ------------------------------------------------------------------

void drain_events(WebWindow* w);

void close_event_taken(GObject* source, GAsyncResult* result, gpointer data);

void send_event(WebWindow* w, const QueuedEvent& event) {
    // The page's bridge installs __korvexEvent before anything else; until then (or when
    // the page is gone) the script answers false.
    const std::string script =
        "(typeof window.__korvexEvent === 'function') ? "
        "(window.__korvexEvent(" +
        json(event.name).dump() + ", " + json(event.payload).dump() + "), true) : false";
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        event.close_request ? close_event_taken : nullptr, w);
}

void drain_events(WebWindow* w) {
    std::deque<QueuedEvent> batch;
    {
        std::lock_guard lock(w->events_mutex);
        batch.swap(w->events);
        w->events_scheduled = false;
    }
    for (const auto& event : batch) send_event(w, event);
}

void queue_event(WebWindow* w, QueuedEvent event) {
    bool schedule = false;
    {
        std::lock_guard lock(w->events_mutex);
        w->events.push_back(std::move(event));
        schedule = !w->events_scheduled;
        w->events_scheduled = true;
    }
    if (schedule) on_main_thread([w] { drain_events(w); });
}

// ---- closing -------------------------------------------------------------------------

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

// ---- window events ---------------------------------------------------------------------

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    const int scale = gtk_widget_get_scale_factor(widget);
    width *= scale;
    height *= scale;
    if (width != w->last_width || height != w->last_height) {
        w->last_width = width;
        w->last_height = height;
        queue_event(w, {"window:resized", json{{"width", width}, {"height", height}}.dump()});
    }
    return FALSE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    if (event->type == GDK_BUTTON_PRESS) {
        w->press.button = event->button;
        w->press.x_root = static_cast<gint>(event->x_root);
        w->press.y_root = static_cast<gint>(event->y_root);
        w->press.time = event->time;
    }
    return FALSE;  // the page gets the press as well
}

// ---- navigation lock-down ----------------------------------------------------------------

void open_uri_in_system(const std::string& uri) {
    g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, nullptr, nullptr);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const std::string uri = webkit_uri_request_get_uri(request);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri.starts_with(kPageOrigin))
        return FALSE;  // the program's own page
    webkit_policy_decision_ignore(decision);
    window_trace(w, "navigation refused: " + uri);
    // A link the user clicked opens in the system's browser.
    if (webkit_navigation_action_is_user_gesture(action) && opener_url_allowed(uri))
        open_uri_in_system(uri);
    return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // no new windows
}

// ---- requests from the page ------------------------------------------------------------

// Hands an answer back to the page, on the main thread; the first answer counts. The answer
// is made in the JavaScript context of the message it answers: a context of our own (a second
// virtual machine in this process) corrupts WebKit's heap once its collector runs.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    bool finished = false;  // touched on the main thread only

    void finish(const BridgeAnswer& answer) {
        if (finished) return;
        finished = true;
        if (answer.ok) {
            JSCValue* value = jsc_value_new_string(context, answer.text.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
        } else {
            webkit_script_message_reply_return_error_message(reply, answer.text.c_str());
        }
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
};

BridgeReply reply_later(JSCValue* message, WebKitScriptMessageReply* reply) {
    webkit_script_message_reply_ref(reply);
    JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
    // The page's promise must never wait for ever: a request dropped without an answer
    // (a command that met an internal error) is rejected when the last copy goes.
    auto pending =
        std::shared_ptr<PendingReply>(new PendingReply{reply, context}, [](PendingReply* p) {
            on_main_thread([p] {
                p->finish({false, "Erro interno: pedido sem resposta"});
                delete p;
            });
        });
    return [pending](BridgeAnswer answer) {
        on_main_thread([pending, answer = std::move(answer)] { pending->finish(answer); });
    };
}

BridgeAnswer null_answer() {
    return {true, "null"};
}
BridgeAnswer error_answer(std::string text) {
    return {false, std::move(text)};
}

// Opens uri with its default application and answers once the launch has ended, with its own
// result: a file that no application opens is reported, not passed off as opened.
void open_uri_answering(const std::string& uri, BridgeReply reply) {
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), nullptr, nullptr,
        +[](GObject*, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<BridgeReply> done(static_cast<BridgeReply*>(data));
            GError* error = nullptr;
            if (g_app_info_launch_default_for_uri_finish(result, &error)) {
                (*done)(null_answer());
            } else {
                (*done)(error_answer(error ? error->message : "não foi possível abrir"));
                g_clear_error(&error);
            }
        },
        new BridgeReply(std::move(reply)));
}

GdkWindowEdge edge_of(std::string_view name, bool& ok) {
    ok = true;
    if (name == "n") return GDK_WINDOW_EDGE_NORTH;
    if (name == "s") return GDK_WINDOW_EDGE_SOUTH;
    if (name == "e") return GDK_WINDOW_EDGE_EAST;
    if (name == "w") return GDK_WINDOW_EDGE_WEST;
    if (name == "ne") return GDK_WINDOW_EDGE_NORTH_EAST;
    if (name == "nw") return GDK_WINDOW_EDGE_NORTH_WEST;
    if (name == "se") return GDK_WINDOW_EDGE_SOUTH_EAST;
    if (name == "sw") return GDK_WINDOW_EDGE_SOUTH_WEST;
    ok = false;
    return GDK_WINDOW_EDGE_SOUTH_EAST;
}

std::string string_arg(const json& args, const char* key) {
    const auto it = args.find(key);
    if (it == args.end() || !it->is_string())
        throw std::invalid_argument(std::string("falta o texto `") + key + "`");
    return it->get<std::string>();
}

void run_file_dialog(WebWindow* w, const json& args, bool save, BridgeReply reply) {
    const std::string title = args.contains("title") && args["title"].is_string()
                                  ? args["title"].get<std::string>()
                                  : (save ? "Salvar" : "Abrir");
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), GTK_WINDOW(w->window),
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (const auto it = args.find("filters"); it != args.end() && it->is_array()) {
        for (const auto& f : *it) {
            if (!f.is_object()) continue;
            GtkFileFilter* filter = gtk_file_filter_new();
            if (f.contains("name") && f["name"].is_string())
                gtk_file_filter_set_name(filter, f["name"].get<std::string>().c_str());
            if (f.contains("extensions") && f["extensions"].is_array())
                for (const auto& ext : f["extensions"])
                    if (ext.is_string())
                        gtk_file_filter_add_pattern(
                            filter, extension_pattern(ext.get<std::string>()).c_str());
            gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
        }
    }
    if (const auto it = args.find("default_path"); it != args.end() && it->is_string()) {
        const std::string path = expand_user_path(it->get<std::string>());
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(chooser, path.c_str());
        } else if (save) {
            gchar* dir = g_path_get_dirname(path.c_str());
            gchar* base = g_path_get_basename(path.c_str());
            if (g_file_test(dir, G_FILE_TEST_IS_DIR))
                gtk_file_chooser_set_current_folder(chooser, dir);
            gtk_file_chooser_set_current_name(chooser, base);
            g_free(dir);
            g_free(base);
        } else if (!path.empty()) {
            gtk_file_chooser_set_filename(chooser, path.c_str());
        }
    }
    auto* boxed = new BridgeReply(std::move(reply));
    g_signal_connect(dialog, "response",
                     G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                         auto* done = static_cast<BridgeReply*>(data);
                         json answer = nullptr;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                             if (name) answer = name;
                             g_free(name);
                         }
                         (*done)({true, answer.dump()});
                         delete done;
                         g_object_unref(d);
                     }),
                     boxed);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void reveal_in_folder(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    gchar* uri = g_file_get_uri(file);
    GFile* parent = g_file_get_parent(file);
    gchar* parent_uri = parent ? g_file_get_uri(parent) : nullptr;
    // The file manager's own "show this item"; when there is none, the folder opens.
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&items, "s", uri);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    bool shown = false;
    if (bus) {
        GVariant* result = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""),
            nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        shown = result != nullptr;
        if (result) g_variant_unref(result);
        g_object_unref(bus);
    } else {
        g_variant_builder_clear(&items);
    }
    if (!shown && parent_uri) open_uri_in_system(parent_uri);
    g_free(parent_uri);
    if (parent) g_object_unref(parent);
    g_free(uri);
    g_object_unref(file);
}

// ---- the first paint --------------------------------------------------------------------
//
// A web view in a hidden window paints nothing: shown at once, the window would stay
// empty until the page's first frame, a few hundred milliseconds later. On X11 the window
// is therefore mapped with an empty shape (nothing of it on screen, no input), so that the
// page draws itself, and uncovered when the page says it has painted, or after a bound.

// The longest a covered window waits for the page's word: a page that cannot give it is
// broken, and a loaded machine may take a second or more over the first frame.
constexpr guint kRevealBoundMs = 3000;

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

// Answers through `reply`, at once or (dialogs, clipboard) later.
void run_shell_op(WebWindow* w, const std::string& cmd, const json& args, BridgeReply reply) {
    GtkWindow* window = GTK_WINDOW(w->window);
    if (cmd == "shell.window.minimize") {
        gtk_window_iconify(window);
    } else if (cmd == "shell.window.toggle_maximize") {
        if (gtk_window_is_maximized(window))
            gtk_window_unmaximize(window);
        else
            gtk_window_maximize(window);
    } else if (cmd == "shell.window.is_maximized") {
        return reply({true, gtk_window_is_maximized(window) ? "true" : "false"});
    } else if (cmd == "shell.window.show") {
        if (w->covered)
            uncover_window(w);
        else
            gtk_widget_show(w->window);
    } else if (cmd == "shell.window.set_focus") {
        gtk_window_present(window);
    } else if (cmd == "shell.window.close") {
        reply(null_answer());
        return request_close(w);
    } else if (cmd == "shell.window.destroy") {
        window_trace(w, "destroy requested by the page");
        reply(null_answer());
        request_app_exit(0);
        return;
    } else if (cmd == "shell.window.start_drag") {
        if (w->press.button)
            gtk_window_begin_move_drag(window, static_cast<gint>(w->press.button), w->press.x_root,
                                       w->press.y_root, w->press.time);
    } else if (cmd == "shell.window.start_resize") {
        bool ok = false;
        const GdkWindowEdge edge = edge_of(string_arg(args, "edge"), ok);
        if (!ok) return reply(error_answer("borda desconhecida"));
        if (w->press.button)
            gtk_window_begin_resize_drag(window, edge, static_cast<gint>(w->press.button),
                                         w->press.x_root, w->press.y_root, w->press.time);
    } else if (cmd == "shell.window.set_background") {
        auto channel = [&](const char* key) {
            const auto it = args.find(key);
            if (it == args.end() || !it->is_number_unsigned() || it->get<unsigned>() > 255)
                throw std::invalid_argument(std::string("cor inválida: ") + key);
            return it->get<unsigned>() / 255.0;
        };
        const GdkRGBA colour{channel("r"), channel("g"), channel("b"), channel("a")};
        webkit_web_view_set_background_color(w->view, &colour);
        // The window too: it shows until the view's first frame after the window appears.
        gchar* css = gdk_rgba_to_string(&colour);
        const std::string rule = std::string("window { background-color: ") + css + "; }";
        g_free(css);
        gtk_css_provider_load_from_data(w->background, rule.c_str(), -1, nullptr);
    } else if (cmd == "shell.window.inner_size") {
        int width = 0, height = 0;
        gtk_window_get_size(window, &width, &height);
        const int scale = gtk_widget_get_scale_factor(w->window);
        return reply({true, json{{"width", width * scale}, {"height", height * scale}}.dump()});
    } else if (cmd == "shell.clipboard.read_text") {
        auto* boxed = new BridgeReply(std::move(reply));
        gtk_clipboard_request_text(
            gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
            +[](GtkClipboard*, const gchar* text, gpointer data) {
                auto* done = static_cast<BridgeReply*>(data);
                (*done)({true, json(text ? text : "").dump()});
                delete done;
            },
            boxed);
        return;
    } else if (cmd == "shell.clipboard.write_text") {
        const std::string text = string_arg(args, "text");
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
        gtk_clipboard_store(clipboard);
    } else if (cmd == "shell.dialog.open" || cmd == "shell.dialog.save") {
        return run_file_dialog(w, args, cmd == "shell.dialog.save", std::move(reply));
    } else if (cmd == "shell.opener.open_url") {
        const std::string url = string_arg(args, "url");
        if (!opener_url_allowed(url)) return reply(error_answer("endereço não permitido: " + url));
        return open_uri_answering(url, std::move(reply));
    } else if (cmd == "shell.opener.open_path" || cmd == "shell.opener.reveal") {
        const std::string path = string_arg(args, "path");
        if (!w->config.exported || !was_exported(*w->config.exported, path))
            return reply(error_answer("arquivo não permitido: " + path));
        if (cmd == "shell.opener.reveal") {
            reveal_in_folder(normal_path(path));
        } else {
            GFile* file = g_file_new_for_path(normal_path(path).c_str());
            gchar* uri = g_file_get_uri(file);
            const std::string target = uri;
            g_free(uri);
            g_object_unref(file);
            return open_uri_answering(target, std::move(reply));
        }
    } else if (cmd == "shell.path.documents") {
        const auto dir = documents_dir();
        if (!dir) return reply(error_answer("pasta Documentos não encontrada"));
        return reply({true, json(*dir).dump()});
    }
    reply(null_answer());
}

// The handler is reachable from every frame of the view; only the program's page, in the
// top frame, knows the token.
bool from_own_page(WebWindow* w, const std::optional<std::string>& token) {
    const gchar* uri = webkit_web_view_get_uri(w->view);
    if (!token || !uri || !std::string_view(uri).starts_with(kPageOrigin)) return false;
    if (token->size() != w->bridge_token.size()) return false;
    unsigned char differs = 0;
    for (std::size_t i = 0; i < token->size(); ++i)
        differs |= static_cast<unsigned char>((*token)[i] ^ w->bridge_token[i]);
    return differs == 0;
}

gboolean on_request(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    auto text_of = [&](const char* key) -> std::optional<std::string> {
        if (!jsc_value_is_object(message)) return std::nullopt;
        JSCValue* value = jsc_value_object_get_property(message, key);
        std::optional<std::string> out;
        if (value && jsc_value_is_string(value)) {
            gchar* s = jsc_value_to_string(value);
            out = s;
            g_free(s);
        }
        if (value) g_object_unref(value);
        return out;
    };
    if (!from_own_page(w, text_of("token"))) {
        window_trace(w, "request refused: not from the program's page");
        webkit_script_message_reply_return_error_message(reply,
                                                         "pedido recusado: origem desconhecida");
        return TRUE;
    }
    const auto cmd = text_of("cmd");
    const auto args = text_of("args");
    if (!cmd || !args) {
        webkit_script_message_reply_return_error_message(reply,
                                                         "pedido inválido: esperado {cmd, args}");
        return TRUE;
    }
    BridgeReply done = reply_later(message, reply);
    if (w->handlers.test_op && cmd->starts_with("test.")) {
        if (auto answer = w->handlers.test_op(*cmd, *args)) {
            done(std::move(*answer));
            return TRUE;
        }
    }
    // The release list is fetched by the shell's command runner: it waits on the network.
    if (!is_shell_op(*cmd) || *cmd == "shell.update.releases") {
        w->handlers.command(*cmd, *args, w, std::move(done));
        return TRUE;
    }
    if (!shell_op_permitted(*cmd)) {
        done(error_answer(shell_op_refused_text(*cmd)));
        return TRUE;
    }
    try {
        const json parsed = json::parse(*args);
        if (!parsed.is_object()) throw std::invalid_argument("os argumentos não são um objeto");
        run_shell_op(w, *cmd, parsed, done);
    } catch (const std::exception& error) {
        done(error_answer(*cmd + ": " + error.what()));
    }
    return TRUE;
}

std::string new_bridge_token() {
    unsigned char bytes[24];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("getrandom");
        got += static_cast<std::size_t>(n);
    }
    std::string hex;
    for (unsigned char b : bytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// Before any script of the page, in its top frame only: every message the page posts through
// the handler carries the token. The handler is kept from the window, so that the object the
// page finds is always the one that adds it.
void give_page_the_token(WebKitUserContentManager* content, const std::string& token) {
    const std::string source =
        "(() => {"
        "  if (!location.href.startsWith(" +
        json(kPageOrigin).dump() +
        ")) return;"
        "  const handler = window.webkit?.messageHandlers?.korvex;"
        "  if (!handler) return;"
        "  const post = handler.postMessage.bind(handler);"
        "  const token = " +
        json(token).dump() +
        ";"
        "  Object.defineProperty(handler, 'postMessage', {"
        "    value: (message) => post(Object.assign({}, message, { token }))});"
        "  Object.defineProperty(window, Symbol(), { value: handler });"
        "})();";
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

// The view's own menu (with entries that save or open what is under the pointer) never shows.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer data) {
    window_trace(static_cast<WebWindow*>(data), "context menu refused");
    return TRUE;
}

GdkPixbuf* pixbuf_from_png(std::span<const unsigned char> png) {
    if (png.empty()) return nullptr;
    GInputStream* stream =
        g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
    g_object_unref(stream);
    return pixbuf;
}

}  // namespace

void drop_inspector_server_settings() {
    ::unsetenv("WEBKIT_INSPECTOR_SERVER");
    ::unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

WebWindow* create_web_window(const WebWindowConfig& config, WebWindowHandlers handlers) {
    auto* w = new WebWindow{};
    w->config = config;
    w->handlers = std::move(handlers);

    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", config.data_dir.c_str(),
                                        "base-cache-directory", config.cache_dir.c_str(), nullptr);
    w->context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(w->context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(w->context, kScheme, serve_page_file, w, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(w->context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-with-reply-received::korvex", G_CALLBACK(on_request),
                     w);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "korvex",
                                                                           nullptr);
    w->bridge_token = new_bridge_token();
    give_page_the_token(content, w->bridge_token);

    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", config.developer_tools ? TRUE : FALSE,
        "javascript-can-open-windows-automatically", FALSE, "allow-file-access-from-file-urls",
        FALSE, "allow-universal-access-from-file-urls", FALSE,
        "enable-back-forward-navigation-gestures", FALSE, "enable-page-cache", FALSE, nullptr);

    w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", w->context,
                                           "user-content-manager", content, "settings", settings,
                                           nullptr));
    g_object_unref(settings);
    g_object_unref(content);

    w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(w->window);
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_resizable(window, TRUE);
    gtk_window_set_default_size(window, config.width, config.height);
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (GdkPixbuf* icon = pixbuf_from_png(config.icon_png)) {
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);
    }
    w->background = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(w->window),
                                   GTK_STYLE_PROVIDER(w->background),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
    gtk_widget_show(GTK_WIDGET(w->view));  // the window itself stays hidden
    // Files dropped on the window are not the shell's to open.
    gtk_drag_dest_unset(GTK_WIDGET(w->view));

    g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete), w);
    g_signal_connect(w->window, "configure-event", G_CALLBACK(on_configure), w);
    g_signal_connect(w->view, "button-press-event", G_CALLBACK(on_button_press), w);
    g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w);
    g_signal_connect(w->view, "create", G_CALLBACK(on_create), w);
    g_signal_connect(w->view, "context-menu", G_CALLBACK(on_context_menu), w);
    g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), w);

    g_loop_running.store(true);
    webkit_web_view_load_uri(w->view, "korvex://app/index.html");
    window_trace(w, "window created");
    return w;
}

void emit_window_event(WebWindow* window, std::string name, std::string payload_json) {
    queue_event(window, {std::move(name), std::move(payload_json), false});
}

void show_ready_window(WebWindow* w, std::function<void()> on_screen) {
    on_main_thread([w, on_screen = std::move(on_screen)]() mutable {
        GtkWindow* window = GTK_WINDOW(w->window);
        if (!gtk_window_is_maximized(window)) {
            gtk_widget_realize(w->window);
            GdkDisplay* display = gtk_widget_get_display(w->window);
            GdkMonitor* monitor =
                gdk_display_get_monitor_at_window(display, gtk_widget_get_window(w->window));
            if (!monitor) monitor = gdk_display_get_primary_monitor(display);
            if (!monitor) monitor = gdk_display_get_monitor(display, 0);
            if (monitor) {
                GdkRectangle area{};
                gdk_monitor_get_workarea(monitor, &area);
                int cw = 0, ch = 0;
                gtk_window_get_size(window, &cw, &ch);
                // A work area smaller than the window leaves it where it is. Where the
                // display server does not let programs place windows, the move is a no-op.
                if (area.width >= cw && area.height >= ch)
                    gtk_window_move(window, area.x + (area.width - cw) / 2,
                                    area.y + (area.height - ch) / 2);
            }
        }
        gtk_widget_realize(w->window);
        w->on_screen = std::move(on_screen);
        if (map_window_covered(w)) return;
        gtk_widget_show(w->window);
        gtk_window_present(window);
        window_trace(w, "window shown");
        if (auto shown = std::exchange(w->on_screen, {})) shown();
    });
}

void bring_forward(WebWindow* w) {
    GtkWindow* window = GTK_WINDOW(w->window);
    gtk_widget_show(w->window);
    gtk_window_deiconify(window);
    gtk_window_present(window);
    window_trace(w, "window brought forward");
}

bool request_app_exit(int code) {
    if (!g_loop_running.load()) return false;
    g_exit_code.store(code);
    on_main_thread([] {
        g_loop_running.store(false);
        gtk_main_quit();
    });
    return true;
}

int requested_exit_code() {
    return g_exit_code.load();
}

void destroy_web_window(WebWindow* w) {
    if (w->close_timer) g_source_remove(w->close_timer);
    if (w->reveal_timer) g_source_remove(w->reveal_timer);
    gtk_widget_destroy(w->window);
    g_object_unref(w->context);
    // Let the web and network processes hear that the view is gone (local storage is
    // written by the network process).
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    delete w;
}

}  // namespace korvex
