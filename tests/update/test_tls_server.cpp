/*
 * Runs a TLS server on a free loopback port in a background thread and answers each request with
 * the TestResponse routed for its target. The constructor makes a self-signed P-256 certificate,
 * writes it as PEM into a fresh temporary folder for the client to trust, binds the listener and
 * starts serve. serve takes connections one at a time and hands each to answer, which parses the
 * request head, records it and writes the response with optional chunking, truncation, pauses or a
 * stall. The mutex guards routes, seen and stopping, and the destructor uses stopping to end the
 * thread.
 */
#include "test_tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace korvex::update::testing {
namespace {

void need_server(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test server: ") + what);
}

// Subject and issuer certificate are the same because the certificate signs itself; the extension
// is freed once it has been added.
void add_extension(X509* cert, int nid, const char* value) {
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
    need_server(ext && X509_add_ext(cert, ext, -1) == 1, "certificate extension");
    X509_EXTENSION_free(ext);
}

// A self-signed certificate for alt_name; the client trusts it as its only authority.
void make_certificate(SSL_CTX* ctx, const std::string& pem_path, const std::string& alt_name) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
    need_server(key && cert, "key and certificate");
    X509_set_version(cert.get(), 2);
    // The serial is at least 1 and also goes into the common name.
    const long serial = static_cast<long>(std::rand()) + 1;
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    // A name of its own: authorities of two test servers must not pass for each other.
    const std::string common_name = "Korvex test server " + std::to_string(serial);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), name);
    // CA:TRUE with keyCertSign lets the client take this one certificate both as its trust anchor
    // and as the server's own.
    add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    add_extension(cert.get(), NID_subject_key_identifier, "hash");
    add_extension(cert.get(), NID_subject_alt_name, alt_name.c_str());
    need_server(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "sign certificate");
    need_server(SSL_CTX_use_certificate(ctx, cert.get()) == 1 &&
                    SSL_CTX_use_PrivateKey(ctx, key.get()) == 1,
                "use certificate");
    FILE* out = std::fopen(pem_path.c_str(), "w");
    need_server(out != nullptr, "write certificate");
    PEM_write_X509(out, cert.get());
    std::fclose(out);
}

// Loops until every byte is written; a zero or negative return means an error or a closed peer,
// and false tells the caller to stop answering.
bool write_all(SSL* ssl, std::string_view data) {
    while (!data.empty()) {
        int n = SSL_write(ssl, data.data(), static_cast<int>(data.size()));
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

TestServer::TestServer(const std::string& alt_name) {
    // A client that gives up mid-response must not kill the test process; and the loopback
    // requests must never be sent to a proxy.
    std::signal(SIGPIPE, SIG_IGN);
    for (const char* var : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(var);

    // mkdtemp fills in the XXXXXX in place, so pattern then holds the created folder's path.
    char pattern[] = "/tmp/korvex-update-test-XXXXXX";
    need_server(::mkdtemp(pattern) != nullptr, "temporary folder");
    folder = pattern;
    ca_file = folder + "/ca.pem";

    ctx = SSL_CTX_new(TLS_server_method());
    need_server(ctx != nullptr, "context");
    make_certificate(ctx, ca_file, alt_name);

    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    need_server(listener >= 0, "socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for any free port; getsockname then reads the port given, so url()
    // can name it.
    addr.sin_port = 0;
    need_server(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, "bind");
    need_server(::listen(listener, 16) == 0, "listen");
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    // The thread starts last, once every member serve reads is set.
    thread = std::thread([this] { serve(); });
}

TestServer::~TestServer() {
    {
        std::lock_guard lock(mutex);
        // stopping is set under the mutex, so the predicate of a waiting answer sees it once
        // notify_all wakes it.
        stopping = true;
    }
    wake.notify_all();
    ::shutdown(listener, SHUT_RDWR);
    thread.join();
    ::close(listener);
    SSL_CTX_free(ctx);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void TestServer::route(const std::string& path, TestResponse response) {
    std::lock_guard lock(mutex);
    routes[path] = std::move(response);
}

std::vector<TestRequest> TestServer::requests() {
    std::lock_guard lock(mutex);
    return seen;
}

std::string TestServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port) + path;
}

void TestServer::serve() {
    for (;;) {
        // Connections are handled one at a time on this thread, so a stalled or paused response
        // holds back every later client.
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept while not stopping just tries again.
        if (fd < 0) {
            std::lock_guard lock(mutex);
            if (stopping) return;
            continue;
        }
        // Five-second send and receive timeouts stop a silent client from blocking the thread for
        // good.
        timeval limit{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) answer(ssl);
        SSL_free(ssl);
        ::close(fd);
        // Empties OpenSSL's error queue for this thread, so a failed handshake leaves nothing
        // behind for the next connection.
        ERR_clear_error();
    }
}

void TestServer::answer(SSL* ssl) {
    std::string head;
    char buf[4096];
    // Reads until the blank line that ends the head, or until 64 KiB; a request body is never
    // read.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) return;
        head.append(buf, static_cast<std::size_t>(n));
    }
    TestRequest request;
    std::size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    // The target is the text between the first and last space: "GET /pkg HTTP/1.1" gives "/pkg". A
    // query stays part of it, so routes such as "...?page=0" match as whole strings.
    std::size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    request.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    for (std::size_t at = line_end + 2; at < head.size();) {
        std::size_t end = head.find("\r\n", at);
        std::string line = head.substr(at, end - at);
        at = end + 2;
        if (line.empty()) break;
        std::size_t colon = line.find(':');
        std::string name = line.substr(0, colon);
        // Names are lower-cased so tests can look them up whatever casing the client used; a
        // repeated header keeps its last value.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t value = line.find_first_not_of(' ', colon + 1);
        request.headers[name] = value == std::string::npos ? "" : line.substr(value);
    }

    TestResponse response;
    {
        std::unique_lock lock(mutex);
        seen.push_back(request);
        auto it = routes.find(request.target);
        if (it != routes.end()) {
            response = it->second;
        } else {
            response.status = 404;
            response.reason = "Not Found";
            response.body = "no such path";
        }
        // A stalled request is recorded but never answered: the thread waits until the destructor
        // sets stopping or ten seconds pass, then closes the connection without writing anything.
        if (response.stall) {
            wake.wait_for(lock, std::chrono::seconds(10), [this] { return stopping; });
            return;
        }
    }

    std::string out =
        "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    for (auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    // Content-Length is always the full body size, even when cut_at shortens the body, so a cut
    // response ends before its declared length.
    if (response.chunked)
        out += "Transfer-Encoding: chunked\r\n";
    else
        out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (!write_all(ssl, out)) return;

    std::string_view body = response.body;
    if (response.cut_at) body = body.substr(0, *response.cut_at);
    // Each piece is one SSL_write; chunked framing makes each piece its own chunk with a hex size,
    // e.g. 4096 bytes get the prefix "1000\r\n".
    for (std::size_t at = 0; at < body.size(); at += response.piece) {
        std::string_view piece = body.substr(at, response.piece);
        std::string framed(piece);
        if (response.chunked) {
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
            framed = size + framed + "\r\n";
        }
        if (!write_all(ssl, framed)) return;
        // Waiting on the condition variable instead of sleeping lets the destructor end a paused
        // response early.
        if (response.pause.count() > 0) {
            std::unique_lock lock(mutex);
            if (wake.wait_for(lock, response.pause, [this] { return stopping; })) return;
        }
    }
    // A cut chunked body gets no zero-length final chunk, so it also looks unfinished to the
    // client.
    if (response.chunked && !response.cut_at && !write_all(ssl, "0\r\n\r\n")) return;
    // close_notify is sent only after a complete response; every early return skips it.
    SSL_shutdown(ssl);
}

}  // namespace korvex::update::testing
