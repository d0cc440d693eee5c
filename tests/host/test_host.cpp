/*
 * Serves the page's files, a command endpoint, an event stream and a few test-only endpoints over
 * HTTP on 127.0.0.1. All socket work runs on one io thread, and commands run on a thread pool.
 * Each accepted connection reads a head, then a Content-Length body, checks the Host header and
 * routes by path; answers queue in a per-connection outbox, and the connection closes after the
 * last write unless it streams events. Events are framed on the caller's thread and posted to the
 * io thread, which sends them to every subscriber. request_host_exit keeps the first exit code and
 * schedules stop_serving; wait_test_host waits for that code, joins the io thread, then ends the
 * back end under a watchdog.
 */
#include "test_host.h"

#include <sys/random.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <asio/buffer.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <asio/streambuf.hpp>
#include <asio/thread_pool.hpp>
#include <asio/write.hpp>

#include "http_message.h"
#include "lib/dispatcher.h"
#include "lib/matriz_commands.h"
#include "page/page_files.h"
#include "platform/user_dirs.h"
#include "service/app_state.h"
#include "service/hits.h"
#include "service/tab_watcher.h"
#include "update/commands.h"
#include "update/pending.h"

namespace korvex::testhost {

namespace {

using asio::ip::tcp;
using nlohmann::json;

// The token travels three ways: this header on /cmd and /test/ requests, a "token" query on the
// page and on /events, and this cookie on the page's later file requests.
constexpr std::string_view kTokenHeader = "x-korvex-token";
constexpr std::string_view kTokenCookie = "korvex_token";
// An event stream whose reader falls this far behind is dropped.
constexpr std::size_t kMaxStreamBacklog = 8 * 1024 * 1024;
// Time for the answers already queued (shell.window.destroy's own) to leave after an exit.
constexpr std::chrono::milliseconds kExitGrace{150};

// Fills 32 bytes from getrandom and turns them into 64 lowercase hex characters. getrandom may
// return fewer bytes than asked, so the loop resumes at the offset until all 32 are filled; a
// failure throws, and start_test_host passes it on to its caller.
std::string random_token() {
    unsigned char bytes[32];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) throw std::runtime_error("getrandom falhou");
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // High nibble first, so byte 0xa5 becomes "a5".
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

// Declared early so TestHost can hold weak pointers to connections before the type is complete.
struct Connection;

}  // namespace

// Lambdas on the io thread, in the shell, in the command context and in the pool capture
// references to this object, so it must outlive the io thread, the pool and the watcher;
// wait_test_host joins all three.
struct TestHost {
    HostOptions options;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::signal_set signals{io};
    // Delays the next accept after a failed one; stop_serving cancels it.
    asio::steady_timer accept_retry{io};
    // Holds off the final close of every connection for kExitGrace after an exit.
    asio::steady_timer stop_timer{io};
    std::string token;
    // Set after binding to port 0; own_authority builds the only accepted Host and Origin values
    // from it.
    unsigned short port = 0;
    int window_tag = 0;  // stands for the calling window janela_pronta asks for

    HostShell shell;
    update::Pending pending;
    AppState st;
    AsyncRuntime runtime;
    CommandContext ctx;
    asio::thread_pool commands;
    // A jthread, so assigning an empty one in stop_back_end requests a stop and joins.
    std::jthread watcher;
    std::thread io_thread;

    // io thread only
    std::list<std::weak_ptr<Connection>> connections;
    // Open event streams. The pointers are weak, so a closed stream is not kept alive; publish
    // prunes dead entries before each send.
    std::vector<std::weak_ptr<Connection>> subscribers;

    // exit_code is written once, by the first request_host_exit. waited lets a second
    // wait_test_host, such as destroy_test_host's after main's, return the code without tearing
    // down again.
    std::mutex exit_mutex;
    std::condition_variable exit_changed;
    std::optional<int> exit_code;
    bool waited = false;

    // A command_threads of 0 still gives the pool one thread.
    explicit TestHost(HostOptions opts)
        : options(std::move(opts)),
          commands(options.command_threads ? options.command_threads : 1) {}
};

namespace {

// Kept alive only by the shared pointers that pending async handlers hold; host.connections and
// host.subscribers hold weak ones. A plain request goes read_request, read_body, handle_request,
// respond, and write_next closes it once the answer is out.
struct Connection : std::enable_shared_from_this<Connection> {
    Connection(TestHost& h, tcp::socket s)
        : host(h), socket(std::move(s)), deadline(host.io), ping(host.io), head(kMaxHeadBytes) {}

    TestHost& host;
    tcp::socket socket;
    // Bounds reading the request and writing each answer. It is canceled while a command runs and
    // for the whole life of an event stream.
    asio::steady_timer deadline;
    asio::steady_timer ping;
    // The streambuf's maximum size is kMaxHeadBytes, so async_read_until fails with not_found once
    // 16 KiB arrive without a blank line.
    asio::streambuf head;
    HttpRequest request;
    std::string what;  // the command name, for the log
    // Whole answers or event frames, written one at a time in order; outbox_bytes is the sum of
    // their sizes.
    std::deque<std::string> outbox;
    std::size_t outbox_bytes = 0;
    // True while an async_write is in flight, so send never starts a second overlapping write.
    bool writing = false;
    bool streaming = false;
    // Never reset once set: send then drops data, and handlers treat the connection as gone.
    bool closed = false;
    char probe = 0;  // the byte an event stream's read waits for (the peer's close)
};

using ConnPtr = std::shared_ptr<Connection>;

// Safe to call more than once. Errors are ignored because the peer may already be gone. Canceling
// the timers makes their handlers run with an error and return; pending reads and writes finish
// with an error and call this again, which returns at once.
void close_connection(const ConnPtr& c) {
    if (c->closed) return;
    c->closed = true;
    asio::error_code ignored;
    c->socket.shutdown(tcp::socket::shutdown_both, ignored);
    c->socket.close(ignored);
    c->deadline.cancel();
    c->ping.cancel();
}

void arm_deadline(const ConnPtr& c) {
    // Each call restarts the timer. expires_after cancels a pending wait, whose handler sees an
    // error and does nothing. Because the handler holds only a weak pointer, a timer never keeps a
    // finished connection alive.
    c->deadline.expires_after(c->host.options.request_timeout);
    c->deadline.async_wait([weak = std::weak_ptr<Connection>(c)](asio::error_code ec) {
        if (ec) return;
        if (auto c = weak.lock()) close_connection(c);
    });
}

void write_next(const ConnPtr& c) {
    c->writing = true;
    // The buffer points into the front string. It stays valid while send pushes at the back,
    // because a deque's push_back keeps references to existing elements, and it is popped only
    // after its write completes.
    asio::async_write(c->socket, asio::buffer(c->outbox.front()),
                      [c](asio::error_code ec, std::size_t) {
                          c->writing = false;
                          if (ec || c->closed) {
                              close_connection(c);
                              return;
                          }
                          c->outbox_bytes -= c->outbox.front().size();
                          c->outbox.pop_front();
                          if (!c->outbox.empty()) {
                              write_next(c);
                          } else if (!c->streaming) {
                              close_connection(c);
                          }
                      });
}

// Queues bytes for the peer (io thread only).
void send(const ConnPtr& c, std::string data) {
    if (c->closed) return;
    c->outbox_bytes += data.size();
    c->outbox.push_back(std::move(data));
    // The count includes the frame just queued, so the frame that takes the backlog past 8 MiB
    // drops the stream.
    if (c->streaming && c->outbox_bytes > kMaxStreamBacklog) {
        close_connection(c);
        return;
    }
    if (!c->writing) write_next(c);
}

// Logs method, decoded path, the command name when one was set, and the status, e.g. "POST /cmd
// export 200".
void log_line(const ConnPtr& c, int status) {
    if (!c->host.options.log) return;
    std::fprintf(stderr, "korvex-testhost: %s %s%s%s %d\n", c->request.method.c_str(),
                 c->request.path.c_str(), c->what.empty() ? "" : " ", c->what.c_str(), status);
}

// Rearms the deadline, so a peer that stops reading cannot hold the connection past
// request_timeout while the answer is written.
void respond(const ConnPtr& c, int status, std::string_view content_type, std::string_view body,
             const std::vector<std::string>& extra = {}) {
    log_line(c, status);
    arm_deadline(c);
    send(c, http_response(status, content_type, body, extra));
}

void respond_text(const ConnPtr& c, int status, std::string_view text) {
    respond(c, status, "text/plain; charset=utf-8", text);
}

void respond_json(const ConnPtr& c, std::string_view json_text) {
    respond(c, 200, "application/json; charset=utf-8", json_text);
}

// Answers a request from any thread.
void respond_later(const ConnPtr& c, int status, std::string content_type, std::string body) {
    // Posting to the io context keeps every Connection field on the io thread; the strings are
    // moved into the lambda rather than referenced.
    asio::post(c->host.io, [c, status, content_type = std::move(content_type),
                            body = std::move(body)] { respond(c, status, content_type, body); });
}

// Each authorization check fails when the value is absent and otherwise compares with same_secret.
bool authorized_header(const ConnPtr& c) {
    auto token = header_value(c->request, kTokenHeader);
    return token && same_secret(*token, c->host.token);
}

bool authorized_query(const ConnPtr& c) {
    auto token = query_value(c->request.query, "token");
    return token && same_secret(*token, c->host.token);
}

bool authorized_cookie(const ConnPtr& c) {
    auto cookies = header_value(c->request, "cookie");
    if (!cookies) return false;
    auto token = cookie_value(*cookies, kTokenCookie);
    return token && same_secret(*token, c->host.token);
}

// Only the names this host is reached by: a page served under another name (a DNS
// rebinding) gets nothing.
bool own_authority(const TestHost& host, std::string_view value) {
    const std::string port = ":" + std::to_string(host.port);
    return value == "127.0.0.1" + port || value == "localhost" + port;
}

bool own_origin(const ConnPtr& c) {
    auto origin = header_value(c->request, "origin");
    if (!origin) return true;
    constexpr std::string_view kScheme = "http://";
    return origin->substr(0, kScheme.size()) == kScheme &&
           own_authority(c->host, origin->substr(kScheme.size()));
}

// ---- events ----------------------------------------------------------------------------

void publish(TestHost& host, const std::string& name, const nlohmann::ordered_json& payload) {
    // Compact dump (-1) keeps the JSON on one line, as a single SSE data line needs. The replace
    // handler substitutes invalid UTF-8 instead of throwing. Callable from any thread; only the
    // send happens on the io thread.
    std::string frame =
        "event: " + name + "\ndata: " +
        payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n\n";
    asio::post(host.io, [&host, frame = std::move(frame)] {
        std::erase_if(host.subscribers, [](const std::weak_ptr<Connection>& weak) {
            auto c = weak.lock();
            return !c || c->closed;
        });
        for (const auto& weak : host.subscribers)
            if (auto c = weak.lock()) send(c, frame);
    });
}

// ":\n\n" is an SSE comment line the browser ignores. It keeps the stream busy, and a failed write
// of it closes the connection. Each ping schedules the next until the connection closes or the
// timer is canceled.
void schedule_ping(const ConnPtr& c) {
    c->ping.expires_after(c->host.options.ping_period);
    c->ping.async_wait([weak = std::weak_ptr<Connection>(c)](asio::error_code ec) {
        if (ec) return;
        auto c = weak.lock();
        if (!c || c->closed) return;
        send(c, ":\n\n");
        schedule_ping(c);
    });
}

void start_event_stream(const ConnPtr& c) {
    log_line(c, 200);
    c->deadline.cancel();
    c->streaming = true;
    // The head is written by hand without Content-Length because the stream has no end. "retry:
    // 1000" asks the browser's EventSource to reconnect one second after a drop.
    send(c,
         "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n"
         "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n\r\nretry: 1000\n\n");
    c->host.subscribers.push_back(c);
    schedule_ping(c);
    // The peer sends nothing more; a read ends only when it goes away.
    c->socket.async_read_some(asio::buffer(&c->probe, 1),
                              [c](asio::error_code, std::size_t) { close_connection(c); });
}

// ---- commands --------------------------------------------------------------------------

CommandAnswer update_answer(update::Answer answer) {
    // A string alternative is the error text; otherwise the JSON is serialized as the command's
    // value.
    if (auto* text = std::get_if<std::string>(&answer))
        return CommandAnswer::error(std::move(*text));
    return CommandAnswer::value(std::get<nlohmann::ordered_json>(answer).dump());
}

// With updater settings of its own, the host answers the update commands against them
// (a test's loopback server and key); an install replaces the test's file, not the host.
std::optional<CommandAnswer> run_update_command(TestHost& host, const std::string& name,
                                                const ArgJson& args) {
    // Without settings of its own, the host returns nothing here, and the command goes on to the
    // dispatcher.
    if (!host.options.update) return std::nullopt;
    const update::Settings& settings = *host.options.update;
    if (name == "update_check") {
        if (!args.is_object() || !args.contains("lang") || !args["lang"].is_string())
            return CommandAnswer::error(
                invalid_args_text("lang", name, "command update_check missing required key lang"));
        return update_answer(
            update::update_check(host.pending, args["lang"].get<std::string>(), settings));
    }
    if (name == "update_download")
        return update_answer(update::update_download(host.pending, host.ctx.events, settings));
    if (name == "update_install") {
        const update::InstallRequest request;
        // An empty target is refused by the install itself, after its own checks.
        update::Installation installation{host.options.update_install_target,
                                          [&host](int code) { request_host_exit(host, code); }};
        return update_answer(update::update_install(host.pending, installation, settings));
    }
    return std::nullopt;
}

// The checks run in order: method, header token, origin, then body shape. The body is {"cmd":
// name, "args": text}, where args is JSON inside a string and defaults to "{}", e.g.
// {"cmd":"update_check","args":"{\"lang\":\"en\"}"}.
void run_command(const ConnPtr& c) {
    if (c->request.method != "POST") return respond_text(c, 405, "POST only");
    if (!authorized_header(c)) return respond_text(c, 401, "token inválido");
    if (!own_origin(c)) return respond_text(c, 401, "origem recusada");
    // With exceptions off, bad JSON yields a discarded value instead of throwing.
    json body = json::parse(c->request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("cmd") ||
        !body["cmd"].is_string())
        return respond_text(c, 400, "corpo inválido: esperado {\"cmd\", \"args\"}");
    std::string name = body["cmd"].get<std::string>();
    std::string args_text = "{}";
    if (body.contains("args")) {
        if (!body["args"].is_string()) return respond_text(c, 400, "args deve ser texto JSON");
        args_text = body["args"].get<std::string>();
    }
    ArgJson args = ArgJson::parse(args_text, nullptr, false);
    if (args.is_discarded()) return respond_text(c, 400, "args não é JSON");
    // Set only after validation, so log lines for refused requests carry no command name.
    c->what = name;

    // Runs on the command pool. reply may then be called from any thread, which is why it answers
    // through respond_later. The routes are tried in order: shell operations, this host's update
    // commands, then the dispatcher.
    asio::post(c->host.commands, [c, name = std::move(name), args = std::move(args)]() mutable {
        TestHost& host = c->host;
        // Only an export's path matters to the shell afterwards.
        json kept = name == "export" || name == "export_rows" ? args : json();
        Reply reply = [c, name, kept = std::move(kept)](CommandAnswer answer) {
            note_command_answer(c->host.shell, name, kept, answer);
            // Success answers 200 with the JSON text; a failure answers 409 with the error text.
            if (answer.ok)
                respond_later(c, 200, "application/json; charset=utf-8", std::move(answer.text));
            else
                respond_later(c, 409, "text/plain; charset=utf-8", std::move(answer.text));
        };
        if (is_shell_operation(name)) {
            reply(shell_operation(host.shell, name, args));
        } else if (auto answer = run_update_command(host, name, args)) {
            reply(std::move(*answer));
        } else {
            dispatch_or_not_found(host.ctx, name, std::move(args), std::move(reply),
                                  &host.window_tag);
        }
    });
}

// ---- test endpoints --------------------------------------------------------------------

void run_test_endpoint(const ConnPtr& c) {
    // GET /test/state returns the shell's report. Every other test endpoint needs POST, and an
    // empty body counts as {}.
    if (!authorized_header(c)) return respond_text(c, 401, "token inválido");
    TestHost& host = c->host;
    const std::string& path = c->request.path;
    const bool post = c->request.method == "POST";
    if (path == "/test/state" && c->request.method == "GET")
        return respond_json(c, shell_report(host.shell).dump());
    if (!post) return respond_text(c, 405, "método recusado");
    json body =
        c->request.body.empty() ? json::object() : json::parse(c->request.body, nullptr, false);
    if (body.is_discarded()) return respond_text(c, 400, "corpo não é JSON");
    if (path == "/test/dialog") {
        // [path or null, ...]
        if (!body.is_array()) return respond_text(c, 400, "esperada uma lista");
        std::vector<std::optional<std::string>> answers;
        // A null item becomes an empty answer. Any item that is neither null nor a string refuses
        // the whole list before anything is queued.
        for (const json& item : body) {
            if (item.is_null()) {
                answers.emplace_back();
            } else if (item.is_string()) {
                answers.emplace_back(item.get<std::string>());
            } else {
                return respond_text(c, 400, "cada resposta é um caminho ou null");
            }
        }
        queue_dialog_answers(host.shell, answers);
        return respond_json(c, "null");
    }
    if (path == "/test/clipboard") {
        if (!body.is_object() || !body.contains("text") || !body["text"].is_string())
            return respond_text(c, 400, "esperado {\"text\"}");
        set_clipboard(host.shell, body["text"].get<std::string>());
        return respond_json(c, "null");
    }
    if (path == "/test/close") {
        // The user's close button on the window frame.
        publish(host, "window:close-requested", nlohmann::ordered_json::object());
        return respond_json(c, "null");
    }
    respond_text(c, 404, "não encontrado");
}

// ---- the page's files ------------------------------------------------------------------

void serve_page_file(const ConnPtr& c) {
    if (c->request.method != "GET") return respond_text(c, 405, "GET only");
    std::vector<std::string> extra;
    // A valid query token sets the cookie, so the page's later requests pass by cookie alone.
    // HttpOnly keeps scripts from reading it, and SameSite=Strict keeps it off cross-site
    // requests.
    if (authorized_query(c)) {
        // The page's own scripts, styles and fonts carry the token as a cookie.
        extra.push_back("Set-Cookie: " + std::string(kTokenCookie) + "=" + c->host.token +
                        "; Path=/; HttpOnly; SameSite=Strict");
    } else if (!authorized_cookie(c)) {
        return respond_text(c, 401, "token inválido");
    }
    std::string_view path = c->request.path;
    // The bare root serves index.html.
    if (path == "/") path = "/index.html";
    const PageFile* file = find_page_file(path);
    if (!file) return respond_text(c, 404, "não encontrado");
    std::string_view bytes(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size());
    respond(c, 200, file->mime, bytes, extra);
}

void handle_request(const ConnPtr& c) {
    // The request has arrived; a command may take as long as it needs, and the answer's
    // write gets a deadline of its own.
    c->deadline.cancel();
    // Checked before any routing, so a request under an unknown Host gets 421 whatever its path.
    auto host_header = header_value(c->request, "host");
    if (!host_header || !own_authority(c->host, *host_header))
        return respond_text(c, 421, "host recusado");
    const std::string& path = c->request.path;
    if (path == "/cmd") return run_command(c);
    if (path == "/events") {
        if (c->request.method != "GET") return respond_text(c, 405, "GET only");
        if (!authorized_query(c)) return respond_text(c, 401, "token inválido");
        return start_event_stream(c);
    }
    if (path.starts_with("/test/")) return run_test_endpoint(c);
    serve_page_file(c);
}

// ---- reading a request -----------------------------------------------------------------

void read_body(const ConnPtr& c) {
    // The head's read may already hold body bytes. If they are more than Content-Length, the extra
    // is cut off, since only one request is served per connection. Otherwise the rest is read
    // straight into the string: a length of 100 with 40 bytes on hand reads 60 at offset 40.
    const std::size_t have = c->request.body.size();
    const std::size_t want = c->request.content_length;
    if (have >= want) {
        c->request.body.resize(want);
        handle_request(c);
        return;
    }
    c->request.body.resize(want);
    asio::async_read(c->socket, asio::buffer(c->request.body.data() + have, want - have),
                     [c](asio::error_code ec, std::size_t) {
                         if (ec) return close_connection(c);
                         handle_request(c);
                     });
}

void read_request(const ConnPtr& c) {
    arm_deadline(c);
    // n counts up to and including the blank line. Bytes after it that were already read stay in
    // the streambuf and become the start of the body.
    asio::async_read_until(c->socket, c->head, "\r\n\r\n", [c](asio::error_code ec, std::size_t n) {
        // not_found here means the head buffer filled before a blank line arrived.
        if (ec == asio::error::not_found) return respond_text(c, 431, "cabeçalho grande demais");
        if (ec) return close_connection(c);
        auto data = c->head.data();
        std::string text(asio::buffers_begin(data), asio::buffers_begin(data) + n);
        c->head.consume(n);
        auto [request, refusal] = parse_request_head(text);
        if (!request) return respond_text(c, refusal.status, refusal.reason);
        c->request = std::move(*request);
        auto rest = c->head.data();
        c->request.body.assign(asio::buffers_begin(rest), asio::buffers_end(rest));
        c->head.consume(c->head.size());
        read_body(c);
    });
}

void accept_next(TestHost& host) {
    // Each handler arms the next accept. The is_open check ends the loop once stop_serving closes
    // the acceptor.
    host.acceptor.async_accept([&host](asio::error_code ec, tcp::socket socket) {
        if (!host.acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors or similar: try again shortly instead of spinning.
            host.accept_retry.expires_after(std::chrono::milliseconds(50));
            host.accept_retry.async_wait([&host](asio::error_code wait_ec) {
                if (!wait_ec) accept_next(host);
            });
            return;
        }
        // Dead entries are pruned first, so only live connections count against max_connections. A
        // connection beyond the cap is closed without an answer.
        host.connections.remove_if([](const std::weak_ptr<Connection>& weak) {
            auto c = weak.lock();
            return !c || c->closed;
        });
        if (host.connections.size() >= host.options.max_connections) {
            asio::error_code ignored;
            socket.close(ignored);
        } else {
            auto c = std::make_shared<Connection>(host, std::move(socket));
            host.connections.push_back(c);
            read_request(c);
        }
        accept_next(host);
    });
}

// Stops accepting at once, then, after a short grace for queued answers, drops every
// connection and ends the io loop (io thread only).
void stop_serving(TestHost& host) {
    asio::error_code ignored;
    host.acceptor.close(ignored);
    host.signals.cancel(ignored);
    host.accept_retry.cancel();
    host.stop_timer.expires_after(kExitGrace);
    host.stop_timer.async_wait([&host](asio::error_code) {
        for (const auto& weak : host.connections)
            if (auto c = weak.lock()) close_connection(c);
        // Stopping the context makes io.run return, which lets wait_test_host's join of io_thread
        // finish.
        host.io.stop();
    });
}

// Ends whatever the back end still does, with no page left to ask for it.
void stop_back_end(TestHost& host) {
    // Tab ids are copied under a shared lock, so the later calls run without holding it. Work is
    // stopped first (hits, matriz_cancelar, the watcher, the pool, the runtime's threads), and
    // only then is each tab closed with fechar_aba.
    std::vector<u32> ids;
    {
        std::shared_lock lock(host.st.tabs_mutex);
        for (const auto& [id, tab] : host.st.tabs) ids.push_back(id);
    }
    for (u32 id : ids) hits_cancel(host.st, id);
    matriz_cancelar(host.st);
    host.watcher = {};  // stops and joins the tab watcher
    // Queued commands that have not started are abandoned; join waits for the running ones.
    host.commands.stop();
    host.commands.join();
    host.runtime.workers.join();
    host.runtime.blocking.join();
    for (u32 id : ids) fechar_aba(host.st, id);
    join_closing_threads(host.st);
}

}  // namespace

TestHostPtr start_test_host(HostOptions options) {
    TestHostPtr host(new TestHost(std::move(options)));
    TestHost& h = *host;
    h.token = random_token();
    if (h.options.documents.empty())
        h.options.documents =
            documents_dir().value_or(std::filesystem::temp_directory_path().string());
    h.shell.documents = h.options.documents;
    h.shell.emit = [&h](const std::string& name, nlohmann::ordered_json payload) {
        publish(h, name, payload);
    };
    h.shell.exit_app = [&h](int code) { request_host_exit(h, code); };
    h.shell.update_settings = h.options.update ? *h.options.update : update::build_settings();
    h.ctx.st = &h.st;
    h.ctx.pending = &h.pending;
    h.ctx.runtime = &h.runtime;
    h.ctx.events = h.shell.emit;
    h.ctx.exit_app = h.shell.exit_app;
    // The pointer argument is ignored; every call counts in the shell.
    h.ctx.window_ready = [&h](void*) { count_janela_pronta(h.shell); };

    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    h.acceptor.open(endpoint.protocol());
    h.acceptor.bind(endpoint);
    h.acceptor.listen();
    h.port = h.acceptor.local_endpoint().port();

    if (h.options.handle_signals) {
        h.signals.add(SIGINT);
        h.signals.add(SIGTERM);
        h.signals.async_wait([&h](asio::error_code ec, int signal) {
            // A signal ends the host with 128 plus its number: SIGTERM (15) gives 143.
            if (!ec) request_host_exit(h, 128 + signal);
        });
    }
    h.watcher = start_tab_watcher(h.st, h.ctx.events);
    accept_next(h);
    // The io thread starts last, after every handler it runs has been armed.
    h.io_thread = std::thread([&h] { h.io.run(); });
    return host;
}

unsigned short test_host_port(const TestHost& host) {
    return host.port;
}

const std::string& test_host_token(const TestHost& host) {
    return host.token;
}

HostShell& test_host_shell(TestHost& host) {
    return host.shell;
}

// Callable from any thread. Only the first code counts; later calls return early, so stop_serving
// is posted only once.
void request_host_exit(TestHost& host, int code) {
    {
        std::lock_guard lock(host.exit_mutex);
        if (host.exit_code) return;
        host.exit_code = code;
    }
    host.exit_changed.notify_all();
    asio::post(host.io, [&host] { stop_serving(host); });
}

// Waits for an exit code. The first caller joins the io thread and ends the back end; later
// callers return the code at once.
int wait_test_host(TestHost& host, std::chrono::seconds limit) {
    int code;
    {
        std::unique_lock lock(host.exit_mutex);
        host.exit_changed.wait(lock, [&] { return host.exit_code.has_value(); });
        code = *host.exit_code;
        if (host.waited) return code;
    }
    // A teardown stuck on a run that never stops must not hold the tests up.
    std::mutex done_mutex;
    std::condition_variable done_changed;
    bool done = false;
    // If the io join and stop_back_end together exceed limit, the watchdog ends the process with
    // the exit code.
    std::thread watchdog([&] {
        std::unique_lock lock(done_mutex);
        if (!done_changed.wait_for(lock, limit, [&] { return done; })) {
            std::fprintf(stderr, "korvex-testhost: the teardown did not end in %llds\n",
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            // _exit skips destructors and stdio flushing, hence the fflush just before it.
            _exit(code);
        }
    });
    if (host.io_thread.joinable()) host.io_thread.join();
    stop_back_end(host);
    {
        std::lock_guard lock(done_mutex);
        done = true;
    }
    done_changed.notify_all();
    watchdog.join();
    {
        std::lock_guard lock(host.exit_mutex);
        host.waited = true;
    }
    return code;
}

// A null pointer is allowed. Exit code 0 applies only if no code was set, and the wait returns
// early if teardown already ran.
void destroy_test_host(TestHost* host) {
    if (!host) return;
    request_host_exit(*host, 0);
    wait_test_host(*host);
    delete host;
}

}  // namespace korvex::testhost
