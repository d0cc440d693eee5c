// The main window: a GTK window without system decorations holding a WebKit view that
// shows the page carried in the executable (custom scheme korvex://app/), the bridge that
// carries the page's requests to native code and native events to the page, and the
// window, clipboard, file-dialog and opener operations the page may call.
//
// Every function here runs on the GTK main thread unless it says otherwise. The files that
// make it up are listed in window_parts.h.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/desktop/opener_rule.h"

namespace korvex {

struct WebWindow;

// One embedded file of the page.
struct ServedFile {
    std::string_view mime;
    std::span<const unsigned char> bytes;
};

// The answer to a request: JSON text, or the error text that rejects the page's promise.
struct BridgeAnswer {
    bool ok = true;
    std::string text;
};
using BridgeReply = std::function<void(BridgeAnswer)>;  // callable from any thread, once

struct WebWindowConfig {
    std::string title = "Korvex";
    int width = 1280;
    int height = 800;
    int min_width = 1120;
    int min_height = 720;
    std::string data_dir;  // local storage and the rest of the site data
    std::string cache_dir;
    std::string csp;  // Content-Security-Policy of every page file
    bool developer_tools = false;
    std::span<const unsigned char> icon_png{};
    std::function<std::optional<ServedFile>(std::string_view path)> find_file;
    ExportedFiles* exported = nullptr;  // what the opener may open besides addresses
};

struct WebWindowHandlers {
    // A request that is not a shell operation. It must not block: it hands the work to
    // another thread and answers through `reply`.
    std::function<void(std::string cmd, std::string args, WebWindow* window, BridgeReply reply)>
        command;
    // The close request went unanswered, or the page is gone: run the orderly exit. Must
    // not block.
    std::function<void()> orderly_exit;
    // Test builds only: operations named "test.*", and a trace of the window's steps.
    std::function<std::optional<BridgeAnswer>(std::string_view cmd, std::string_view args)>
        test_op{};
    std::function<void(std::string_view)> trace{};
};

// Removes the environment variables that make WebKit serve its inspector on a port to any
// local process (WEBKIT_INSPECTOR_SERVER, WEBKIT_INSPECTOR_HTTP_SERVER). Call before any
// other thread starts, when developer tools are off.
void drop_inspector_server_settings();

// Creates the window, hidden, and starts loading korvex://app/index.html. Null when GTK
// or WebKit cannot make it.
WebWindow* create_web_window(const WebWindowConfig& config, WebWindowHandlers handlers);

// Any thread: sends an event to the page. Events reach the page in the order of the calls.
void emit_window_event(WebWindow* window, std::string name, std::string payload_json);

// Any thread: the first janela_pronta's window steps: centre on the monitor's work area
// (unless maximised, or the work area is smaller), show and focus. Where the display allows
// it, the window comes on screen only once the page has painted in it (see docs/bridge.md);
// `on_screen` then runs on the GTK main thread.
void show_ready_window(WebWindow* window, std::function<void()> on_screen = {});

// A second launch: show, restore from minimised and focus.
void bring_forward(WebWindow* window);

// Any thread: ends the GTK main loop; the process then ends with `code`. False when the
// main loop is not running (the caller ends the process itself).
bool request_app_exit(int code);

// The exit code asked for by request_app_exit.
int requested_exit_code();

// Releases the view and its web processes after the main loop has ended.
void destroy_web_window(WebWindow* window);

}  // namespace korvex
