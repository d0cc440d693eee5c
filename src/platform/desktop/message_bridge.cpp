// The bridge: requests from the page (refused unless they carry the token only the program's
// page has), handed to the shell operations or to the dispatcher, and their answers.
#include "platform/desktop/window_parts.h"

#include <sys/random.h>

#include <cerrno>
#include <memory>
#include <stdexcept>

#include "platform/desktop/shell_ops.h"

namespace korvex::window_parts {

using nlohmann::json;

namespace {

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

// The handler is reachable from every frame of the view, and WebKitGTK does not say which
// frame a message came from: the token is what ties a message to the program's page in the
// top frame, the only frame whose handler adds it and the only place it is kept (in a closure
// no script of the page can reach). The view's address only rules out another page.
bool from_own_page(WebWindow* w, const std::optional<std::string>& token) {
    const gchar* uri = webkit_web_view_get_uri(w->view);
    if (!token || !uri || !std::string_view(uri).starts_with(kPageOrigin)) return false;
    if (token->size() != w->bridge_token.size()) return false;
    unsigned char differs = 0;
    for (std::size_t i = 0; i < token->size(); ++i)
        differs |= static_cast<unsigned char>((*token)[i] ^ w->bridge_token[i]);
    return differs == 0;
}

}  // namespace

BridgeAnswer null_answer() {
    return {true, "null"};
}
BridgeAnswer error_answer(std::string text) {
    return {false, std::move(text)};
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
    // The release list is fetched by the shell's command runner: it waits on the network. An
    // exit asked for during an install goes there too, in the order of the page's requests.
    if (!is_shell_op(*cmd) || *cmd == "shell.update.releases" ||
        *cmd == "shell.update.exit_after_install") {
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
// page finds is always the one that adds it. The function that adds the token calls nothing
// the page can replace: it builds the message as a literal (which runs no setter) and posts
// it through a bound copy of the handler's own function, made here before the page's first
// script. A page script that hooks a built-in (Object.assign, Function.prototype.call, ...)
// therefore never sees the token, and a sub-frame, whose handler adds none, cannot forge one.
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
        "  const define = Object.defineProperty;"
        "  define(handler, 'postMessage', {"
        "    value: (message) => post({ cmd: message?.cmd, args: message?.args, token })});"
        "  define(window, Symbol(), { value: handler });"
        "})();";
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

}  // namespace korvex::window_parts
