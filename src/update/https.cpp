#include "update/https.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <memory>
#include <utility>

#include "update/failure.h"

namespace korvex::update {
namespace {

struct EasyFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

enum class Stop { none, status, too_large, sink_failed, too_slow };

constexpr int kMaxRedirects = 5;

struct Transfer {
    CURL* curl = nullptr;
    const PieceSink* on_piece = nullptr;
    u64 max_bytes = 0;
    u64 max_redirect_bytes = 0;
    u64 received = 0;
    u64 floor_rate = 0;
    std::chrono::milliseconds floor_grace{0};
    std::chrono::milliseconds rate_window{0};
    std::chrono::steady_clock::time_point started{};
    // (when, bytes received by then), oldest first: the last one at or before the window's
    // start, then the ones within it.
    std::deque<std::pair<std::chrono::steady_clock::time_point, u64>> samples;
    Stop stop = Stop::none;
    std::exception_ptr error;
};

bool success(long status) {
    return status >= 200 && status < 300;
}

// Runs inside libcurl: nothing may be thrown through it.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    size_t length = size * count;
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    const bool redirect = status >= 300 && status < 400;
    // A redirect names the next address and nothing more: its body gets the small cap.
    const u64 cap = redirect ? std::min(t.max_bytes, t.max_redirect_bytes) : t.max_bytes;
    if (t.received > cap || length > cap - t.received) {
        t.stop = Stop::too_large;
        return CURL_WRITEFUNC_ERROR;
    }
    t.received += length;
    // A redirect's body is read (within the cap) and dropped, so that the transfer ends
    // normally and names the next address.
    if (redirect) return length;
    if (!success(status)) {
        t.stop = Stop::status;
        return CURL_WRITEFUNC_ERROR;
    }
    curl_off_t declared = -1;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    try {
        (*t.on_piece)(
            std::string_view(data, length),
            declared >= 0 ? std::optional<u64>(static_cast<u64>(declared)) : std::nullopt);
    } catch (...) {
        t.stop = Stop::sink_failed;
        t.error = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

// Whether the bytes of the last rate window, once the grace has passed, fall short of the
// floor rate. Samples are kept a sixteenth of the window apart at most, so that a fast
// transfer's many calls keep only a few.
bool below_floor_over_window(Transfer& t, std::chrono::steady_clock::time_point now) {
    if (t.rate_window.count() <= 0) return false;
    const auto window_start = now - t.rate_window;
    if (t.samples.empty() || now - t.samples.back().first >= t.rate_window / 16)
        t.samples.emplace_back(now, t.received);
    while (t.samples.size() > 1 && t.samples[1].first <= window_start) t.samples.pop_front();
    if (now - t.started < std::max(t.floor_grace, t.rate_window)) return false;
    const auto& [since, then] = t.samples.front();
    if (since > window_start) return false;
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(now - since);
    const u64 moved = t.received - then;
    return moved < t.floor_rate * static_cast<u64>(span.count()) / 1000;
}

// Runs inside libcurl about once a second, data or not. A response that declared its length
// and is still short of it past that length's time at the floor rate (plus the grace) ends,
// and so does any response whose last window moved less than the floor rate.
int on_progress(void* user, curl_off_t declared, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.floor_rate == 0) return 0;
    const auto now = std::chrono::steady_clock::now();
    bool slow = below_floor_over_window(t, now);
    if (declared > 0) {
        const auto allowed = t.floor_grace + std::chrono::milliseconds(static_cast<u64>(declared) *
                                                                       1000 / t.floor_rate);
        slow = slow || now - t.started > allowed;
    }
    if (!slow) return 0;
    t.stop = Stop::too_slow;
    return 1;
}

std::string network_message(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return "o servidor de atualizações não respondeu a tempo";
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "não foi possível encontrar o servidor de atualizações";
        case CURLE_COULDNT_CONNECT:
            return "não foi possível conectar ao servidor de atualizações";
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return "o certificado do servidor de atualizações não foi aceito";
        case CURLE_SSL_CONNECT_ERROR:
            return "não foi possível estabelecer uma conexão segura com o servidor de atualizações";
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "endereço recusado: as atualizações só são baixadas por https";
        case CURLE_TOO_MANY_REDIRECTS:
            return "o servidor de atualizações redirecionou vezes demais";
        case CURLE_FILESIZE_EXCEEDED:
            return "a resposta do servidor de atualizações é grande demais";
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2_STREAM:
            return "a conexão com o servidor de atualizações caiu antes do fim da resposta";
        default:
            return std::string("falha na comunicação com o servidor de atualizações: ") +
                   curl_easy_strerror(code);
    }
}

void set(CURL* curl, CURLoption option, auto value) {
    if (curl_easy_setopt(curl, option, value) != CURLE_OK)
        throw Failure("não foi possível preparar a conexão com o servidor de atualizações");
}

}  // namespace

long https_get(const Settings& settings, const HttpsGet& request, const PieceSink& on_piece) {
    // libcurl 7.84+ initialises itself safely from any thread; this only makes it explicit.
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global != CURLE_OK) throw Failure("não foi possível iniciar o cliente HTTPS");

    std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
    if (!easy) throw std::bad_alloc();
    CURL* curl = easy.get();

    std::unique_ptr<curl_slist, ListFree> headers;
    for (const Header& h : request.headers) {
        // "name:" alone would make libcurl drop the header; "name;" sends it empty.
        std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown) throw std::bad_alloc();
        headers.release();
        headers.reset(grown);
    }

    Transfer t;
    t.curl = curl;
    t.on_piece = &on_piece;
    t.max_bytes = request.max_bytes;
    t.max_redirect_bytes = settings.max_reply_bytes;
    t.floor_rate = settings.floor_rate_bytes;
    t.floor_grace = settings.floor_grace;
    t.rate_window = settings.rate_window;

    const std::string user_agent = "korvex-updater/" + settings.current_version + " (" +
                                   settings.target + "; " + settings.arch + ")";
    set(curl, CURLOPT_PROTOCOLS_STR, "https");
    set(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    set(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    set(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!settings.ca_file.empty()) {
        // A CA file pins trust to it alone: libcurl's default CA folder would otherwise
        // stay trusted beside it.
        set(curl, CURLOPT_CAINFO, settings.ca_file.c_str());
        set(curl, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    set(curl, CURLOPT_NOSIGNAL, 1L);
    set(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
    // Slower than the floor for the whole stall time counts as a stall: a server that
    // trickles a byte now and then would otherwise hold the transfer until its deadline.
    set(curl, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(settings.min_speed_bytes));
    set(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.stall_timeout.count()));
    set(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
    set(curl, CURLOPT_USERAGENT, user_agent.c_str());
    set(curl, CURLOPT_HTTPHEADER, headers.get());
    set(curl, CURLOPT_WRITEFUNCTION, &on_body);
    set(curl, CURLOPT_WRITEDATA, static_cast<void*>(&t));
    set(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
    set(curl, CURLOPT_XFERINFODATA, static_cast<void*>(&t));
    set(curl, CURLOPT_NOPROGRESS, 0L);

    // Redirects are followed here, not by libcurl, which would read the body of every
    // redirect response to its end without handing it to on_body: no cap would hold.
    // A redirect's body gets the small cap of a reply, every other response the request's.
    const auto deadline = std::chrono::steady_clock::now() + request.timeout;
    std::string url = request.url;
    for (int redirects = 0;; ++redirects) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw Failure(network_message(CURLE_OPERATION_TIMEDOUT));
        set(curl, CURLOPT_URL, url.c_str());
        set(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        t.received = 0;
        t.stop = Stop::none;
        t.started = std::chrono::steady_clock::now();
        t.samples.assign(1, {t.started, 0});

        CURLcode result = curl_easy_perform(curl);
        if (t.stop == Stop::sink_failed) std::rethrow_exception(t.error);
        if (t.stop == Stop::too_large) throw Failure(network_message(CURLE_FILESIZE_EXCEEDED));
        if (t.stop == Stop::too_slow) throw Failure(network_message(CURLE_OPERATION_TIMEDOUT));
        if (t.stop != Stop::status && result != CURLE_OK) throw Failure(network_message(result));
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        char* next = nullptr;
        if (status < 300 || status >= 400 ||
            curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next)
            return status;
        if (redirects == kMaxRedirects) throw Failure(network_message(CURLE_TOO_MANY_REDIRECTS));
        // CURLOPT_PROTOCOLS_STR refuses anything but https on the next round.
        url = next;
    }
}

}  // namespace korvex::update
