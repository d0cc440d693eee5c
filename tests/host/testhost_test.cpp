// The test host as the browser meets it: token and origin checks, bounded requests, the
// page's files, command round trips (sync, task, shell), the event stream and the exit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "http_message.h"
#include "test_host.h"

namespace korvex::testhost {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A connected loopback socket, closed on destruction.
struct Socket {
    // Stays -1 when the connection fails, so a test can assert on it; the destroy test relies on
    // this to see that the host no longer accepts connections.
    int fd = -1;
    explicit Socket(unsigned short port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
    // Loops because send may write only part of the buffer. MSG_NOSIGNAL makes a write to a peer
    // that has closed return an error instead of raising SIGPIPE, which would end the whole test
    // process. Returns false on the first error or zero-byte write.
    bool send_all(std::string_view data) const {
        while (!data.empty()) {
            ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // Reads until the peer closes, `until` appears, or the time runs out.
    std::string read(std::chrono::milliseconds limit, std::string_view until = {}) const {
        std::string out;
        // One deadline covers the whole read, so a stream of small arrivals cannot stretch it past
        // `limit`.
        auto end = std::chrono::steady_clock::now() + limit;
        // With an empty `until` the loop ends only on close, error or deadline. Otherwise it stops
        // once the marker appears anywhere in the collected text, even if it arrived split across
        // two recv calls.
        while (until.empty() || out.find(until) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left <= 0ms) break;
            pollfd p{fd, POLLIN, 0};
            // poll waits at most the time left. A timeout (0) or an error ends the read with
            // whatever has arrived.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[4096];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // Zero means the peer closed its side; this is how a one-shot reply is known to be
            // complete.
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
};

// status stays 0 when the reply is too short or has no end of head, so a dropped or silent
// connection shows up as status 0.
struct Reply {
    int status = 0;
    std::string head;
    std::string body;
};

// The status is the three characters after "HTTP/1.1 ": in "HTTP/1.1 401 Unauthorized", bytes 9 to
// 11 give 401. The head stops before the blank line, and the body is everything after it, taken
// raw with no chunk decoding.
Reply parse_reply(const std::string& raw) {
    Reply r;
    std::size_t blank = raw.find("\r\n\r\n");
    if (raw.size() < 12 || blank == std::string::npos) return r;
    r.status = std::stoi(raw.substr(9, 3));
    r.head = raw.substr(0, blank);
    r.body = raw.substr(blank + 4);
    return r;
}

// Each test builds its own host. The TestHostPtr deleter ends it when the test's scope closes, so
// no test sees another test's clipboard, dialogs or tabs.
struct Host {
    TestHostPtr host;
    unsigned short port;
    std::string token;

    explicit Host(HostOptions options = {}) {
        // Always replaces whatever folder the options held, so shell.path.documents answers the
        // fixed path that the shell test compares against.
        options.documents = "/tmp/korvex-docs";
        host = start_test_host(options);
        port = test_host_port(*host);
        token = test_host_token(*host);
    }

    std::string authority() const { return "127.0.0.1:" + std::to_string(port); }

    // Uses one connection per request, then reads until the host closes it or 10 seconds pass.
    // Everything received is parsed as a single reply.
    Reply raw(const std::string& request) const {
        Socket s(port);
        EXPECT_GE(s.fd, 0);
        s.send_all(request);
        return parse_reply(s.read(10s));
    }

    Reply request(const std::string& method, const std::string& target, const std::string& body,
                  const std::string& extra_headers) const {
        // Always sends Content-Length (0 for GET) and a Host header naming the bound address,
        // which the host checks. extra_headers must end with CRLF.
        return raw(method + " " + target + " HTTP/1.1\r\nHost: " + authority() + "\r\n" +
                   extra_headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                   body);
    }

    Reply cmd(const std::string& name, const json& args) const {
        // The args travel as JSON text inside the body, not as a nested object; the refusal test
        // shows that an object there gets 400.
        json body = {{"cmd", name}, {"args", args.dump()}};
        return request("POST", "/cmd", body.dump(), "X-Korvex-Token: " + token + "\r\n");
    }

    Reply test_post(const std::string& path, const json& body) const {
        // The /test/ endpoints take the JSON itself as the body, with no cmd wrapper.
        return request("POST", path, body.dump(), "X-Korvex-Token: " + token + "\r\n");
    }

    json state() const {
        // Reads what the host recorded: clipboard, opened targets, dialogs, window operations and
        // the readiness count.
        Reply r = request("GET", "/test/state", "", "X-Korvex-Token: " + token + "\r\n");
        EXPECT_EQ(r.status, 200);
        return json::parse(r.body);
    }
};

TEST(TestHost, RefusesRequestsWithoutTheTokenOrFromElsewhere) {
    Host h;
    const std::string good = "X-Korvex-Token: " + h.token + "\r\n";
    const std::string cmd_body = R"({"cmd":"app_version","args":"{}"})";
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    auto req = [&](const std::string& method, const std::string& target, const std::string& headers,
                   const std::string& body, const std::string& host_name) {
        return method + " " + target + " HTTP/1.1\r\nHost: " + host_name + "\r\n" + headers +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const std::string own = h.authority();
    // Each row is a complete raw request and its expected status. The body-over-the-limit row
    // sends only a head whose Content-Length is one past kMaxBodyBytes, so the 413 must be decided
    // from the header before any body arrives. The last row pads one header with kMaxHeadBytes
    // bytes, so the head alone is over its limit.
    const Case cases[] = {
        {"command without token", req("POST", "/cmd", "", cmd_body, own), 401},
        {"command with another token", req("POST", "/cmd", "X-Korvex-Token: x\r\n", cmd_body, own),
         401},
        {"token in the query is not enough for a command",
         req("POST", "/cmd?token=" + h.token, "", cmd_body, own), 401},
        {"page without token", req("GET", "/", "", "", own), 401},
        {"page with another token", req("GET", "/?token=abc", "", "", own), 401},
        {"page file with another cookie",
         req("GET", "/index.html", "Cookie: korvex_token=abc\r\n", "", own), 401},
        {"events without token", req("GET", "/events", "", "", own), 401},
        {"test endpoint without token", req("GET", "/test/state", "", "", own), 401},
        {"another host name (rebinding)", req("POST", "/cmd", good, cmd_body, "evil.example:80"),
         421},
        {"another origin",
         req("POST", "/cmd", good + "Origin: http://evil.example\r\n", cmd_body, own), 401},
        {"command by GET", req("GET", "/cmd", good, "", own), 405},
        {"body that is not JSON", req("POST", "/cmd", good, "{cmd", own), 400},
        {"args as an object", req("POST", "/cmd", good, R"({"cmd":"app_version","args":{}})", own),
         400},
        {"args that are not JSON",
         req("POST", "/cmd", good, R"({"cmd":"app_version","args":"{"})", own), 400},
        {"chunked body",
         "POST /cmd HTTP/1.1\r\nHost: " + own + "\r\n" + good +
             "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         411},
        {"body over the limit",
         "POST /cmd HTTP/1.1\r\nHost: " + own + "\r\n" + good +
             "Content-Length: " + std::to_string(kMaxBodyBytes + 1) + "\r\n\r\n",
         413},
        {"head over the limit",
         "GET / HTTP/1.1\r\nHost: " + own + "\r\nX-Pad: " + std::string(kMaxHeadBytes, 'a') +
             "\r\n\r\n",
         431},
    };
    // Each case uses a fresh connection, so one refused request cannot disturb the next.
    for (const Case& c : cases) EXPECT_EQ(h.raw(c.request).status, c.status) << c.what;
}

TEST(TestHost, ServesThePageWithTheTokenAndItsFilesWithTheCookie) {
    Host h;
    // A query token is accepted for the page itself, and the reply hands the token back as a
    // cookie for the page's later file requests.
    Reply page = h.request("GET", "/?token=" + h.token, "", "");
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.head.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
    EXPECT_NE(page.head.find("Set-Cookie: korvex_token=" + h.token), std::string::npos);
    EXPECT_NE(page.body.find("<html"), std::string::npos);

    // The token cookie comes after another cookie, so the host has to find it inside a list of
    // pairs, not only in first place.
    const std::string cookie = "Cookie: a=b; korvex_token=" + h.token + "\r\n";
    // / and /index.html serve the same embedded page; an unknown file is 404 even with a good
    // cookie.
    EXPECT_EQ(h.request("GET", "/index.html", "", cookie).body, page.body);
    EXPECT_EQ(h.request("GET", "/nope.js", "", cookie).status, 404);
}

TEST(TestHost, CommandsAnswerTheirJsonOrTheirErrorText) {
    Host h;
    struct Case {
        const char* name;
        json args;
        int status;
        std::string body;
    };
    // abrir_abas with an empty list still answers [1], and closing a tab that does not exist (99)
    // answers null with 200. Argument and lookup errors come back as 409 with the error text as
    // the body.
    const Case cases[] = {
        {"app_version", json::object(), 200, "\"1.3.1\""},
        {"abrir_abas", {{"abas", json::array()}}, 200, "[1]"},
        {"fechar_aba", {{"aba", 99}}, 200, "null"},
        {"snapshot", json::object(), 409,
         "invalid args `aba` for command `snapshot`: command snapshot missing required key aba"},
        {"nope", json::object(), 409, "Command nope not found"},
        {"janela_pronta", json::object(), 200, "null"},
        // A task: runs on the runtime's pool and answers from there.
        {"matriz_ler", {{"path", "/nonexistent/korvex.txt"}}, 409, ""},
    };
    for (const Case& c : cases) {
        Reply r = h.cmd(c.name, c.args);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
        // An empty expected body means only the status is checked, as for the task, whose error
        // text depends on the file system.
        if (!c.body.empty()) {
            EXPECT_EQ(r.body, c.body) << c.name;
        }
    }
    // The single janela_pronta call above shows up as a count of 1.
    EXPECT_EQ(h.state()["janela_pronta"], 1);
}

TEST(TestHost, ShellOperationsAreAnsweredAndRecorded) {
    Host h;
    // Queues three dialog answers. Each dialog call takes the next one, and null stands for a
    // cancelled dialog.
    ASSERT_EQ(h.test_post("/test/dialog", json::array({"/tmp/a.txt", "/tmp/b", nullptr})).status,
              200);
    struct Case {
        const char* op;
        json args;
        int status;
        std::string body;
    };
    const json filters = {{"filters", json::array()}};
    // Order matters. is_maximized reads false, the toggle flips it, then it reads true. The
    // clipboard starts empty and then holds what was written. The two saves take the first two
    // queued answers; with_filter wraps the second in an object with a null filter. The first open
    // takes the queued null, and the second finds the queue empty, which also answers null.
    const Case cases[] = {
        {"shell.nope", json::object(), 409, "operação não permitida: shell.nope"},
        {"shell.window.is_maximized", json::object(), 200, "false"},
        {"shell.window.toggle_maximize", json::object(), 200, "null"},
        {"shell.window.is_maximized", json::object(), 200, "true"},
        {"shell.window.inner_size", json::object(), 409, ""},
        {"shell.window.start_resize", {{"edge", "up"}}, 409, ""},
        {"shell.window.set_background", {{"r", 1}, {"g", 2}, {"b", 3}, {"a", 255}}, 200, "null"},
        {"shell.window.set_background", {{"r", 256}, {"g", 2}, {"b", 3}, {"a", 255}}, 409, ""},
        {"shell.clipboard.read_text", json::object(), 200, "\"\""},
        {"shell.clipboard.write_text", {{"text", "01 02 03"}}, 200, "null"},
        {"shell.clipboard.read_text", json::object(), 200, "\"01 02 03\""},
        {"shell.clipboard.write_text", json::object(), 409,
         "invalid args `text` for command `shell.clipboard.write_text`: command "
         "shell.clipboard.write_text missing required key text"},
        {"shell.dialog.save", filters, 200, "\"/tmp/a.txt\""},
        {"shell.dialog.save",
         {{"filters", json::array()}, {"with_filter", true}},
         200,
         R"({"filter":null,"path":"/tmp/b"})"},
        {"shell.dialog.open", filters, 200, "null"},
        {"shell.dialog.open", filters, 200, "null"},  // an empty queue cancels
        {"shell.opener.open_url", {{"url", "https://example.org/x"}}, 200, "null"},
        {"shell.opener.open_url", {{"url", "file:///etc/passwd"}}, 409, ""},
        {"shell.opener.open_url", {{"url", "javascript:alert(1)"}}, 409, ""},
        {"shell.opener.open_path", {{"path", "/etc/passwd"}}, 409, ""},
        {"shell.opener.reveal", {{"path", "/etc/passwd"}}, 409, ""},
        {"shell.path.documents", json::object(), 200, "\"/tmp/korvex-docs\""},
        {"shell.path.absolute", {{"path", "/tmp/x/V.DAT"}}, 200, "\"/tmp/x/V.DAT\""},
        {"shell.path.absolute", json::object(), 409, ""},
        {"shell.update.releases",
         {{"page", -1}},
         409,
         "invalid args `page` for command `shell.update.releases`: invalid value: integer `-1`, "
         "expected u32"},
        {"shell.update.releases",
         {{"page", 20}},
         409,
         "a lista de versões tem páginas demais (até 20)"},
    };
    for (const Case& c : cases) {
        Reply r = h.cmd(c.op, c.args);
        EXPECT_EQ(r.status, c.status) << c.op << " " << c.args.dump() << ": " << r.body;
        if (!c.body.empty()) {
            EXPECT_EQ(r.body, c.body) << c.op;
        }
    }
    // Only the accepted open_url is in opened. All four dialog calls are recorded, whether they
    // answered a path or null. The last window operation is the accepted set_background, so the
    // refused r = 256 call left no record.
    json state = h.state();
    EXPECT_EQ(state["clipboard"], "01 02 03");
    EXPECT_EQ(state["opened"],
              json::parse(R"([{"op":"shell.opener.open_url","target":"https://example.org/x"}])"));
    ASSERT_EQ(state["dialogs"].size(), 4u);
    EXPECT_EQ(state["dialogs"][0]["op"], "shell.dialog.save");
    EXPECT_EQ(state["dialogs"][0]["answer"], "/tmp/a.txt");
    EXPECT_EQ(state["window_ops"].back()["args"], json::parse(R"({"r":1,"g":2,"b":3,"a":255})"));
}

TEST(TestHost, ExportedFilesAreTheOnlyOnesTheOpenerOpens) {
    Host h;
    char dir_template[] = "/tmp/korvex-testhost-XXXXXX";
    // mkdtemp rewrites the X's in place, so dir_template then names the directory it created.
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string path = std::string(dir_template) + "/wheel.txt";
    // A tab with a wheel: Rule only on small parameters ends within moments.
    ASSERT_EQ(h.cmd("abrir_abas", {{"abas", json::array()}}).body, "[1]");
    ASSERT_EQ(
        h.cmd("set_params", {{"aba", 1}, {"p", {{"v", 8}, {"k", 4}, {"t", 3}, {"m", 3}}}}).status,
        200);
    ASSERT_EQ(h.cmd("start", {{"aba", 1}, {"mode", "Rule"}}).status, 200);
    Reply exported;
    // Export is retried until the Rule run has produced rows to write. 300 tries, 50 ms apart,
    // give the run about 15 seconds.
    for (int i = 0; i < 300; ++i) {
        exported = h.cmd("export", {{"aba", 1}, {"path", path}, {"format", "Txt"}});
        if (exported.status == 200) break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(exported.status, 200) << exported.body;
    // Once exported, the file is accepted by both open_path and reveal. A sibling path that was
    // never exported is still refused, and opened counts only the two accepted calls.
    EXPECT_EQ(h.cmd("shell.opener.open_path", {{"path", path}}).status, 200);
    EXPECT_EQ(h.cmd("shell.opener.reveal", {{"path", path}}).status, 200);
    EXPECT_EQ(h.cmd("shell.opener.open_path", {{"path", path + ".other"}}).status, 409);
    EXPECT_EQ(h.state()["opened"].size(), 2u);
    std::filesystem::remove_all(dir_template);
}

TEST(TestHost, EventsReachTheStreamInOrder) {
    Host h;
    Socket stream(h.port);
    ASSERT_GE(stream.fd, 0);
    // The request is written by hand without the token header, so the token goes in the query; the
    // stream accepts it there.
    stream.send_all("GET /events?token=" + h.token + " HTTP/1.1\r\nHost: " + h.authority() +
                    "\r\nAccept: text/event-stream\r\n\r\n");
    // Reads up to the retry line that ends the stream's opening, so the next read starts exactly
    // at the first event.
    std::string head = stream.read(5s, "retry: 1000\n\n");
    ASSERT_NE(head.find("Content-Type: text/event-stream"), std::string::npos) << head;

    // The close command and the test-only /test/close each emit one window:close-requested event.
    EXPECT_EQ(h.cmd("shell.window.close", json::object()).status, 200);
    EXPECT_EQ(h.test_post("/test/close", json::object()).status, 200);
    // The marker is the end of the second event, so the read returns once both have arrived. The
    // exact comparison also requires that no ping comment came in between; the default 15 s ping
    // period is longer than this read.
    std::string events = stream.read(5s, "data: {}\n\nevent: window:close-requested\ndata: {}\n\n");
    EXPECT_EQ(events,
              "event: window:close-requested\ndata: {}\n\n"
              "event: window:close-requested\ndata: {}\n\n");
}

TEST(TestHost, DestroyEndsTheHostWithCodeZeroAndAnExitCodeIsKept) {
    Host h;
    // shell.window.destroy ends the host with code 0. Once wait returns, the listener is gone and
    // a new connection is refused.
    EXPECT_EQ(h.cmd("shell.window.destroy", json::object()).status, 200);
    EXPECT_EQ(wait_test_host(*h.host), 0);
    Socket after(h.port);
    EXPECT_LT(after.fd, 0);

    Host other;
    // The exit is requested directly rather than by a command. The code 3 is kept, and the later 0
    // changes nothing.
    request_host_exit(*other.host, 3);
    request_host_exit(*other.host, 0);  // the first request wins
    EXPECT_EQ(wait_test_host(*other.host), 3);

    Host orderly;
    // shutdown_and_exit also ends the host with code 0; its own reply is not checked.
    orderly.cmd("shutdown_and_exit", json::object());
    EXPECT_EQ(wait_test_host(*orderly.host), 0);
}

TEST(TestHost, AClientThatSendsNothingIsDroppedAfterTheTimeout) {
    HostOptions options;
    // The short timeout lets the host drop the silent connection well within the 5-second bound
    // checked below.
    options.request_timeout = 200ms;
    Host h(options);
    Socket idle(h.port);
    ASSERT_GE(idle.fd, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(idle.read(10s), "");  // closed by the host, not by the read's own limit
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // The host still serves.
    EXPECT_EQ(h.cmd("app_version", json::object()).status, 200);
}

TEST(TestHost, ACommandLongerThanTheTimeoutStillGetsItsAnswer) {
    HostOptions options;
    options.request_timeout = 200ms;
    Host h(options);
    // The close request's event, slowed down: the command outlives the request's time-out.
    HostShell& shell = test_host_shell(*h.host);
    // Wraps the shell's emitter in a 600 ms delay, three times the 200 ms request timeout. The
    // previous emitter is captured by value and still called, so the event is still emitted.
    shell.emit = [slow = shell.emit](const std::string& name, nlohmann::ordered_json payload) {
        std::this_thread::sleep_for(600ms);
        slow(name, std::move(payload));
    };
    // The answer still arrives as null with 200. The timeout bounds reading the request and
    // writing its answer, not the time the command itself takes.
    Reply r = h.cmd("shell.window.close", json::object());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "null");
}

}  // namespace
}  // namespace korvex::testhost
