// update_check and update_download against a loopback HTTPS server with a generated
// certificate and a generated signing key.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "answer_text.h"
#include "test_signer.h"
#include "test_tls_server.h"
#include "update/commands.h"

namespace korvex::update {
namespace {

using namespace std::chrono_literals;
using testing::error_of;
using testing::release_comment;
using testing::TestKey;
using testing::TestResponse;
using testing::TestServer;

const std::string kCheckPath = "/v1/update/linux/x86_64/1.3.1";

// Unwraps an Answer: the string alternative carries a failure message, which is reported as a
// non-fatal test failure and replaced by a JSON string, so the comparison that follows fails
// visibly instead of std::get throwing.
nlohmann::ordered_json value_of(const Answer& answer) {
    if (auto* text = std::get_if<std::string>(&answer)) {
        ADD_FAILURE() << "failed: " << *text;
        return "<failed>";
    }
    return std::get<nlohmann::ordered_json>(answer);
}

// Copies the text's bytes into a Package, the type stored in state.downloaded, so expectations can
// compare stored packages with plain strings.
Package bytes_of(const std::string& text) {
    return Package(text.begin(), text.end());
}

// Each test gets a fresh loopback server and signing key, settings aimed at that server that trust
// only its CA file, an empty Pending state and a 50,000-byte package.
struct Updater : ::testing::Test {
    TestServer server;
    TestKey key;
    Settings settings;
    // Shared by the calls under test: update_check fills or clears found, update_download fills
    // downloaded, and the tests read both to see what a call left behind.
    Pending state;
    std::string package;
    // Payloads of "update-progress" events only; the sink drops every other event name.
    std::vector<nlohmann::ordered_json> progress;
    EventSink events = [this](const std::string& name, nlohmann::ordered_json payload) {
        if (name == "update-progress") progress.push_back(std::move(payload));
    };

    Updater() {
        // With the target, arch and current_version set below, this template expands to exactly
        // kCheckPath, which is why routes for the check are registered under that path.
        settings.endpoint = server.url("/v1/update/{{target}}/{{arch}}/{{current_version}}");
        settings.public_key = key.public_key();
        settings.target = "linux";
        settings.arch = "x86_64";
        settings.current_version = "1.3.1";
        // The server's generated CA, without which TLS to the loopback server would not verify.
        settings.ca_file = server.ca_file;
        // Every bound is short so a hang fails fast; the tests about slow transfers raise the
        // bounds they need.
        settings.connect_timeout = 5s;
        settings.check_timeout = 5s;
        settings.download_timeout = 5s;
        settings.stall_timeout = 5s;
        // (i * 7) % 26 walks the alphabet in steps of 7: i = 0 gives 'a', 1 gives 'h', 2 gives
        // 'o', 4 gives 'c'. The content is fixed, so every run signs and compares the same bytes.
        for (int i = 0; i < 50000; ++i) package += static_cast<char>('a' + i * 7 % 26);
    }

    // The service offers `version` with a package at /pkg signed as `signed_as`.
    void offer(const std::string& version, const std::string& signed_as) {
        // The signature covers the package and a release comment naming signed_as, which may
        // differ from the offered version so that a mismatch can be tested.
        nlohmann::json reply = {{"version", version},
                                {"notes", "Novidades\nMais"},
                                {"pub_date", "2025-03-05T09:07:30Z"},
                                {"url", server.url("/pkg")},
                                {"signature", key.sign(package, release_comment(signed_as))}};
        server.route(kCheckPath, {.body = reply.dump()});
        server.route("/pkg", {.body = package});
    }

    // Leaves a found update 9.9.9 and a downloaded "earlier" package in the state, so a test can
    // tell whether a call cleared them or kept them.
    void seed_state() {
        state.found.value = Update{.version = "9.9.9"};
        state.downloaded.value = bytes_of("earlier");
    }
};

TEST_F(Updater, NoNewerVersion) {
    seed_state();
    // A 204 answer is how the service says there is nothing newer.
    server.route(kCheckPath, {.status = 204, .reason = "No Content"});
    EXPECT_EQ(value_of(update_check(state, "pt-BR", settings)), nullptr);
    // Finding nothing clears both the earlier offer and the earlier package.
    EXPECT_FALSE(state.found.value);
    EXPECT_FALSE(state.downloaded.value);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, kCheckPath);
    // The lang argument reaches the server as the accept-language header.
    EXPECT_EQ(requests[0].headers["accept-language"], "pt-BR");
    // With found cleared, a download has nothing to fetch.
    EXPECT_EQ(error_of(update_download(state, events, settings)), "nenhuma atualização encontrada");
}

TEST_F(Updater, OfferOfTheRunningOrAnOlderVersionIsNoUpdate) {
    // Equal, older, and a prerelease of the running version ("1.3.1-rc.1" ranks below "1.3.1") are
    // all no update. seed_state runs on every pass because each check clears the state.
    for (const char* version : {"1.3.1", "1.3.0", "1.3.1-rc.1", "0.9.0"}) {
        seed_state();
        offer(version, version);
        EXPECT_EQ(value_of(update_check(state, "pt-BR", settings)), nullptr) << version;
        EXPECT_FALSE(state.found.value) << version;
        EXPECT_FALSE(state.downloaded.value) << version;
    }
}

TEST_F(Updater, UpdateFoundDownloadedAndVerified) {
    offer("1.4.0", "1.4.0");
    // notes keep their line break, and pub_date comes back reformatted, with the hour lacking its
    // leading zero and a fractional second and offset added.
    EXPECT_EQ(value_of(update_check(state, "pt-BR", settings)).dump(),
              R"({"version":"1.4.0","current":"1.3.1","notes":"Novidades\nMais",)"
              R"("date":"2025-03-05 9:07:30.0 +00:00:00"})");
    ASSERT_TRUE(state.found.value);
    // A check only finds; it does not download.
    EXPECT_FALSE(state.downloaded.value);

    EXPECT_EQ(value_of(update_download(state, events, settings)), nullptr);
    ASSERT_TRUE(state.downloaded.value);
    EXPECT_EQ(*state.downloaded.value, bytes_of(package));

    // Progress must be spread over several events, not one at the end.
    ASSERT_GT(progress.size(), 1u);
    u64 previous = 0;
    for (const auto& event : progress) {
        // Ordered JSON keeps member order, so position 0 proves "done" is the payload's first
        // member.
        EXPECT_EQ(event.dump().find(R"({"done":)"), 0u) << event.dump();
        // done strictly grows from event to event, and total is the declared length throughout.
        EXPECT_GT(event["done"].get<u64>(), previous);
        previous = event["done"].get<u64>();
        EXPECT_EQ(event["total"], package.size());
    }
    EXPECT_EQ(previous, package.size());

    auto requests = server.requests();
    // One request for the check, one for the package; the package request also carries the
    // language and asks for raw bytes.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/pkg");
    EXPECT_EQ(requests[1].headers["accept-language"], "pt-BR");
    EXPECT_EQ(requests[1].headers["accept"], "application/octet-stream");
}

TEST_F(Updater, AByteAtATimeServerSendsAFewProgressEventsEndingAtTheWhole) {
    // Each event costs the window a script run: the server's pieces must not set their pace.
    offer("1.4.0", "1.4.0");
    // piece = 1 makes the server write the 50,000 bytes one at a time.
    server.route("/pkg", {.body = package, .piece = 1});
    // A byte a time takes seconds under a sanitizer on a busy machine: the fixture's short
    // bounds would fail the download for being slow, which is not what this looks at.
    settings.download_timeout = 120s;
    settings.stall_timeout = 60s;
    // The check's value is not compared; it is run so that state.found holds the offer. value_of
    // still flags a failed check.
    value_of(update_check(state, "pt-BR", settings));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(value_of(update_download(state, events, settings)), nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    // The first, at most one per 100 ms (and per percent), the final one.
    EXPECT_LE(progress.size(), 2 + static_cast<std::size_t>(took / 100ms));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back()["done"], package.size());
    EXPECT_EQ(progress.back()["total"], package.size());
    EXPECT_EQ(*state.downloaded.value, bytes_of(package));
}

// Without notes or pub_date the check still succeeds: notes become an empty string and the date
// null.
TEST_F(Updater, UpdateWithoutNotesOrDate) {
    nlohmann::json reply = {{"version", "1.4.0"},
                            {"url", server.url("/pkg")},
                            {"signature", key.sign(package, release_comment("1.4.0"))}};
    server.route(kCheckPath, {.body = reply.dump()});
    EXPECT_EQ(value_of(update_check(state, "pt-BR", settings)).dump(),
              R"({"version":"1.4.0","current":"1.3.1","notes":"","date":null})");
}

TEST_F(Updater, DownloadWithoutDeclaredLength) {
    offer("1.4.0", "1.4.0");
    // chunked removes the declared length, so no total is known while downloading.
    server.route("/pkg", {.body = package, .chunked = true});
    value_of(update_check(state, "pt-BR", settings));
    EXPECT_EQ(value_of(update_download(state, events, settings)), nullptr);
    ASSERT_FALSE(progress.empty());
    // Without a declared length, every event's total is null rather than a guess.
    for (const auto& event : progress) EXPECT_TRUE(event["total"].is_null()) << event.dump();
    EXPECT_EQ(progress.back()["done"], package.size());
    EXPECT_EQ(*state.downloaded.value, bytes_of(package));
}

TEST_F(Updater, RedirectsWithinHttpsAreFollowed) {
    // The check is redirected (302 to /moved) and so is the package (301 from /pkg-old to /pkg);
    // both chains are followed over https.
    nlohmann::json reply = {{"version", "1.4.0"},
                            {"url", server.url("/pkg-old")},
                            {"signature", key.sign(package, release_comment("1.4.0"))}};
    server.route("/moved", {.body = reply.dump()});
    server.route("/pkg", {.body = package});
    server.route(
        kCheckPath,
        {.status = 302, .reason = "Found", .headers = {{"Location", server.url("/moved")}}});
    server.route("/pkg-old",
                 {.status = 301, .reason = "Moved", .headers = {{"Location", server.url("/pkg")}}});
    EXPECT_EQ(value_of(update_check(state, "pt-BR", settings))["version"], "1.4.0");
    EXPECT_EQ(value_of(update_download(state, events, settings)), nullptr);
    EXPECT_EQ(*state.downloaded.value, bytes_of(package));
}

TEST_F(Updater, FailedDownloadsKeepTheEarlierPackage) {
    // A second key, whose signatures the settings' public key must refuse.
    TestKey other;
    struct Case {
        const char* name;
        std::string offered;    // version the service offers
        std::string signed_as;  // version the signature names
        TestResponse pkg;
        const TestKey* signer;
        u64 max_package_bytes;
        std::string want;
    };
    // Swaps the byte at index 1000 for 'X'. That byte is 'a' + 7000 % 26 = 'g', so the content
    // really changes while the length stays 50,000.
    const std::string tampered = package.substr(0, 1000) + "X" + package.substr(1001);
    // 256 MiB, far above the 50,000-byte package, so only the two cases with a cap of 30,000 hit
    // the size limit.
    const u64 cap = u64{256} << 20;
    // The status phrase in each message comes from the code, not from the server: 404 shows "Not
    // Found" although the server said "Nope", and 599, which has no standard phrase, shows
    // "<unknown status code>". A declared length over the cap is refused from its header, while a
    // chunked body is refused once it grows past the cap.
    const Case cases[] = {
        {"status 404",
         "1.4.0",
         "1.4.0",
         {.status = 404, .reason = "Nope", .body = "gone"},
         &key,
         cap,
         "Download request failed with status: 404 Not Found"},
        {"status without a phrase",
         "1.4.0",
         "1.4.0",
         {.status = 599, .reason = "X"},
         &key,
         cap,
         "Download request failed with status: 599 <unknown status code>"},
        {"bad signature",
         "1.4.0",
         "1.4.0",
         {.body = tampered},
         &key,
         cap,
         "a assinatura da atualização não confere"},
        {"signed by another key",
         "1.4.0",
         "1.4.0",
         {.body = package},
         &other,
         cap,
         "a atualização foi assinada por outra chave"},
        {"older package offered as newer",
         "1.4.0",
         "1.2.0",
         {.body = package},
         &key,
         cap,
         "a assinatura não é da versão 1.4.0 para linux x86_64"},
        {"truncated",
         "1.4.0",
         "1.4.0",
         {.body = package, .cut_at = 20000},
         &key,
         cap,
         "a conexão com o servidor de atualizações caiu antes do fim da resposta"},
        {"truncated chunks",
         "1.4.0",
         "1.4.0",
         {.body = package, .chunked = true, .cut_at = 20000},
         &key,
         cap,
         "a conexão com o servidor de atualizações caiu antes do fim da resposta"},
        {"declared larger than the cap",
         "1.4.0",
         "1.4.0",
         {.body = package},
         &key,
         30000,
         "a resposta do servidor de atualizações é grande demais"},
        {"grows past the cap",
         "1.4.0",
         "1.4.0",
         {.body = package, .chunked = true},
         &key,
         30000,
         "a resposta do servidor de atualizações é grande demais"},
        {"redirect to http",
         "1.4.0",
         "1.4.0",
         {.status = 302,
          .reason = "Found",
          .headers = {{"Location", "http://127.0.0.1:" + std::to_string(server.port) + "/pkg"}}},
         &key,
         cap,
         "endereço recusado: as atualizações só são baixadas por https"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json reply = {
            {"version", c.offered},
            {"url", server.url("/pkg")},
            {"signature", c.signer->sign(package, release_comment(c.signed_as))}};
        server.route(kCheckPath, {.body = reply.dump()});
        server.route("/pkg", c.pkg);
        // Each case sets its own cap, so no case inherits the one before it.
        settings.max_package_bytes = c.max_package_bytes;
        // The check comes first so that found holds this case's offer.
        value_of(update_check(state, "pt-BR", settings));
        // The earlier package is put back only after the check, because a check drops any
        // downloaded package.
        state.downloaded.value = bytes_of("earlier");
        EXPECT_EQ(error_of(update_download(state, events, settings)), c.want);
        // A failed download leaves the previous package exactly as it was.
        EXPECT_EQ(state.downloaded.value, bytes_of("earlier"));
    }
}

TEST_F(Updater, FailedChecksChangeNothing) {
    // A second server with its own CA; the client trusts only the fixture server's CA file.
    TestServer stranger;  // its certificate is not the one the client trusts
    struct Case {
        const char* name{};
        TestResponse reply{};
        std::string lang = "pt-BR";
        std::string endpoint{};
        // 64 KiB, i.e. 65,536 bytes, unless a case lowers it.
        u64 max_reply_bytes = 64 << 10;
        std::string want{};
    };
    // A package URL over plain http, which the check itself refuses.
    nlohmann::json http_url = {
        {"version", "1.4.0"}, {"url", "http://127.0.0.1/pkg"}, {"signature", "c2ln"}};
    // The flooding case shows that the quoted version keeps only printable characters (the newline
    // and ESC go, "[2J" stays) and stops after 64 of them with an ellipsis. Each oversized reply
    // is 5,002 bytes against a cap of 4,096; in the chunked variant the fifth piece of 1,000 bytes
    // crosses it.
    const Case cases[] = {
        {.name = "server error",
         .reply = {.status = 500, .reason = "Oops"},
         .want = "o servidor de atualizações respondeu com o status: 500 Internal Server Error"},
        {.name = "server text flooding the message",
         .reply = {.body = nlohmann::json({{"version", "v\n\x1b[2J" + std::string(5000, 'x')},
                                           {"url", "https://127.0.0.1/pkg"},
                                           {"signature", "c2ln"}})
                               .dump()},
         .want = "resposta inválida do servidor de atualizações: versão \"v[2J" +
                 std::string(60, 'x') + "…\" fora do formato"},
        {.name = "not json",
         .reply = {.body = "<html>"},
         .want = "resposta inválida do servidor de atualizações: não é um objeto JSON"},
        {.name = "package over http",
         .reply = {.body = http_url.dump()},
         .want = "endereço recusado: as atualizações só são baixadas por https"},
        {.name = "oversized reply",
         .reply = {.body = std::string(5000, ' ') + "{}"},
         .max_reply_bytes = 4096,
         .want = "a resposta do servidor de atualizações é grande demais"},
        {.name = "oversized chunked reply",
         .reply = {.body = std::string(5000, ' ') + "{}", .chunked = true, .piece = 1000},
         .max_reply_bytes = 4096,
         .want = "a resposta do servidor de atualizações é grande demais"},
        {.name = "redirect to http",
         .reply = {.status = 301,
                   .reason = "Moved",
                   .headers = {{"Location",
                                "http://127.0.0.1:" + std::to_string(server.port) + kCheckPath}}},
         .want = "endereço recusado: as atualizações só são baixadas por https"},
        {.name = "untrusted certificate",
         .endpoint = stranger.url("/v1/update/{{target}}/{{arch}}/{{current_version}}"),
         .want = "o certificado do servidor de atualizações não foi aceito"},
        {.name = "line break in lang",
         .lang = "pt-BR\r\nx-injected: 1",
         .want = "idioma inválido para o cabeçalho accept-language: há caracteres de controle"},
        {.name = "tab in lang",
         .lang = "pt\tBR",
         .want = "idioma inválido para o cabeçalho accept-language: há caracteres de controle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy per case, so an endpoint or cap set for one case cannot leak into the next.
        Settings s = settings;
        // An empty endpoint means the case uses the fixture's own.
        if (!c.endpoint.empty()) s.endpoint = c.endpoint;
        s.max_reply_bytes = c.max_reply_bytes;
        server.route(kCheckPath, c.reply);
        // Reseeded every time, since each case then checks that nothing changed.
        seed_state();
        EXPECT_EQ(error_of(update_check(state, c.lang, s)), c.want);
        ASSERT_TRUE(state.found.value);
        EXPECT_EQ(state.found.value->version, "9.9.9");
        EXPECT_EQ(state.downloaded.value, bytes_of("earlier"));
    }
    // The CR LF case must be refused before sending: no request received by the fixture server
    // carries the injected header.
    for (const auto& request : server.requests())
        EXPECT_EQ(request.headers.count("x-injected"), 0u);
}

TEST_F(Updater, EveryResponseIsCappedRedirectsIncluded) {
    // libcurl reads and drops a redirect's body itself; the cap must still end it.
    const std::string flood(1 << 20, 'x');
    nlohmann::json reply = {{"version", "1.4.0"},
                            {"url", server.url("/pkg-moved")},
                            {"signature", key.sign(package, release_comment("1.4.0"))}};
    server.route("/moved", {.body = reply.dump()});
    server.route(kCheckPath, {.status = 302,
                              .reason = "Found",
                              .headers = {{"Location", server.url("/moved")}},
                              .body = flood,
                              .chunked = true});
    // With a 4,096-byte cap, the chunked 1 MiB body of the check's redirect ends the check.
    settings.max_reply_bytes = 4096;
    seed_state();
    EXPECT_EQ(error_of(update_check(state, "pt-BR", settings)),
              "a resposta do servidor de atualizações é grande demais");

    // With the cap back at 64 KiB and a redirect body of 1,000 bytes, the check reaches /moved and
    // finds the offer of /pkg-moved.
    settings.max_reply_bytes = 64 << 10;
    server.route(kCheckPath, {.status = 302,
                              .reason = "Found",
                              .headers = {{"Location", server.url("/moved")}},
                              .body = flood.substr(0, 1000)});
    value_of(update_check(state, "pt-BR", settings));
    // The download's first hop now carries the 1 MiB chunked body, and that hop alone must end the
    // download.
    server.route("/pkg-moved", {.status = 301,
                                .reason = "Moved",
                                .headers = {{"Location", server.url("/pkg")}},
                                .body = flood,
                                .chunked = true});
    server.route("/pkg", {.body = package});
    settings.max_package_bytes = 8192;
    EXPECT_EQ(error_of(update_download(state, events, settings)),
              "a resposta do servidor de atualizações é grande demais");
}

TEST_F(Updater, ARedirectOfTheDownloadGetsTheReplyCapNotThePackages) {
    // Every hop of a chain would otherwise read up to the package's cap before moving on.
    offer("1.4.0", "1.4.0");
    value_of(update_check(state, "pt-BR", settings));
    // A redirect body one byte over max_reply_bytes ends the download, so a redirect hop is held
    // to the reply cap rather than the package cap.
    server.route("/pkg", {.status = 302,
                          .reason = "Found",
                          .headers = {{"Location", server.url("/pkg-real")}},
                          .body = std::string(settings.max_reply_bytes + 1, 'x'),
                          .chunked = true});
    server.route("/pkg-real", {.body = package});
    EXPECT_EQ(error_of(update_download(state, events, settings)),
              "a resposta do servidor de atualizações é grande demais");
    // downloaded was never set in this test, and a failed download leaves it unset.
    EXPECT_FALSE(state.downloaded.value);

    // A redirect body within the reply cap still leads to the package.
    server.route("/pkg", {.status = 302,
                          .reason = "Found",
                          .headers = {{"Location", server.url("/pkg-real")}},
                          .body = std::string(settings.max_reply_bytes, 'x')});
    EXPECT_EQ(value_of(update_download(state, events, settings)), nullptr);
    EXPECT_EQ(*state.downloaded.value, bytes_of(package));
}

TEST_F(Updater, EndlessRedirectsEnd) {
    // /a and /b redirect to each other forever; the client must give up with its own message.
    server.route(kCheckPath,
                 {.status = 302, .reason = "Found", .headers = {{"Location", server.url("/a")}}});
    server.route("/a",
                 {.status = 302, .reason = "Found", .headers = {{"Location", server.url("/b")}}});
    server.route("/b",
                 {.status = 302, .reason = "Found", .headers = {{"Location", server.url("/a")}}});
    seed_state();
    EXPECT_EQ(error_of(update_check(state, "pt-BR", settings)),
              "o servidor de atualizações redirecionou vezes demais");
    // The earlier offer survives the failed check.
    EXPECT_EQ(state.found.value->version, "9.9.9");
}

TEST_F(Updater, ACertificateForAnotherNameIsRefused) {
    // Trusted authority, but the certificate names another host than the one asked for.
    TestServer impostor("DNS:updates.korvex.invalid");
    impostor.route(kCheckPath, {.status = 204, .reason = "No Content"});
    settings.endpoint = impostor.url("/v1/update/{{target}}/{{arch}}/{{current_version}}");
    // The impostor's own CA is trusted, so the refusal can come only from the name check.
    settings.ca_file = impostor.ca_file;
    seed_state();
    EXPECT_EQ(error_of(update_check(state, "pt-BR", settings)),
              "o certificado do servidor de atualizações não foi aceito");
    EXPECT_EQ(state.found.value->version, "9.9.9");
}

TEST_F(Updater, AStalledTransferIsGivenUp) {
    // The whole transfer may take long; moving nothing for the stall limit ends it first,
    // before the server's own 10 s limit would close the connection.
    server.route(kCheckPath, {.stall = true});
    settings.check_timeout = 60s;
    // The 1 s stall limit must end the check long before the 60 s deadline.
    settings.stall_timeout = 1s;
    seed_state();
    EXPECT_EQ(error_of(update_check(state, "pt-BR", settings)),
              "o servidor de atualizações não respondeu a tempo");
}

TEST_F(Updater, ATrickleBelowTheSpeedFloorIsAStall) {
    // 40 bytes a second: the whole package would arrive within the transfer's deadline,
    // but a server may not hold the download that long at that pace.
    package.resize(200);
    offer("1.4.0", "1.4.0");
    value_of(update_check(state, "pt-BR", settings));
    server.route("/pkg", {.body = package, .piece = 1, .pause = 25ms});
    settings.download_timeout = 60s;
    settings.stall_timeout = 2s;
    // Under the settings' default speed floor this pace is a stall, which the 2 s stall limit
    // ends.
    EXPECT_EQ(error_of(update_download(state, events, settings)),
              "o servidor de atualizações não respondeu a tempo");
    EXPECT_FALSE(state.downloaded.value);

    // The same pace above a floor low enough is a slow transfer, not a stall.
    settings.min_speed_bytes = 1;
    EXPECT_EQ(value_of(update_download(state, events, settings)), nullptr);
    EXPECT_EQ(*state.downloaded.value, bytes_of(package));
}

TEST_F(Updater, ADeclaredLengthBoundsTheTransferAtTheFloorRate) {
    // 40 bytes a second, above a stall floor of 1: the 200 declared bytes get 200 / 100 s at
    // a floor of 100 bytes a second, plus 1 s, and the transfer ends there, not after 5 s.
    package.resize(200);
    offer("1.4.0", "1.4.0");
    value_of(update_check(state, "pt-BR", settings));
    server.route("/pkg", {.body = package, .piece = 1, .pause = 25ms});
    settings.download_timeout = 60s;
    settings.min_speed_bytes = 1;
    // The bound is 200 / 100 = 2 s plus 1 s of grace, 3 s in all, against the 5 s the trickle
    // needs.
    settings.floor_rate_bytes = 100;
    settings.floor_grace = 1s;
    EXPECT_EQ(error_of(update_download(state, events, settings)),
              "o servidor de atualizações não respondeu a tempo");
    EXPECT_FALSE(state.downloaded.value);

    // The same length at the floor's pace or faster arrives.
    server.route("/pkg", {.body = package, .piece = 20, .pause = 25ms});
    EXPECT_EQ(value_of(update_download(state, events, settings)), nullptr);
    EXPECT_EQ(*state.downloaded.value, bytes_of(package));
}

TEST_F(Updater, ATrickleIsBoundedOverAWindowWhateverTheServerDeclares) {
    // 40 bytes a second, above a stall floor of 1, below a floor of 100 bytes a second over
    // a window of 1 s. Left alone, each response would end within the transfer's deadline:
    // the undeclared one whole (and verified), the one declaring far more than it sends cut
    // by the server. The window must end both first, as too slow.
    package.resize(400);
    offer("1.4.0", "1.4.0");
    value_of(update_check(state, "pt-BR", settings));
    settings.download_timeout = 60s;
    settings.min_speed_bytes = 1;
    settings.floor_rate_bytes = 100;
    settings.floor_grace = 1s;
    settings.rate_window = 1s;
    std::string declared_large = package;
    // Declares 1 MiB but sends only the 400-byte package. A length-based bound at 100 bytes a
    // second would be 1,048,576 / 100, about 10,486 s, far past the deadline, so only the rate
    // window can catch it.
    declared_large.resize(std::size_t{1} << 20, 'x');
    // Raised to the declared size so the size cap does not refuse it before the transfer starts.
    settings.max_package_bytes = declared_large.size();
    struct Case {
        const char* name;
        TestResponse response;
    };
    const Case cases[] = {
        {"no declared length", {.body = package, .chunked = true, .piece = 1, .pause = 25ms}},
        {"a declared length of the largest package allowed",
         {.body = declared_large, .cut_at = package.size(), .piece = 1, .pause = 25ms}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/pkg", c.response);
        // Cleared before each case so the check below sees this attempt alone.
        state.downloaded.value.reset();
        EXPECT_EQ(error_of(update_download(state, events, settings)),
                  "o servidor de atualizações não respondeu a tempo");
        EXPECT_FALSE(state.downloaded.value);
    }

    // The same window over a pace above the floor lets the undeclared package arrive.
    server.route("/pkg", {.body = package, .chunked = true, .piece = 20, .pause = 25ms});
    EXPECT_EQ(value_of(update_download(state, events, settings)), nullptr);
    EXPECT_EQ(*state.downloaded.value, bytes_of(package));
}

TEST_F(Updater, ACaFileIsTheOnlyTrustedAuthority) {
    // In a child with a mount namespace of its own, the system's CA folder trusts the test
    // server (its bundle file trusts another authority only); a CA file naming that other
    // authority must still refuse the server.
    TestServer other;
    char pattern[] = "/tmp/korvex-ca-folder-XXXXXX";
    // A private temporary folder that stands in for the system CA folder inside the child.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string ca_folder = pattern;
    {
        // The server's CA is stored under its subject-name hash with suffix ".0", the name that
        // OpenSSL's hashed-directory lookup searches for, so the folder trusts the server. The
        // bundle file in the same folder holds only the other CA.
        FILE* in = std::fopen(server.ca_file.c_str(), "r");
        ASSERT_NE(in, nullptr);
        X509* cert = PEM_read_X509(in, nullptr, nullptr, nullptr);
        std::fclose(in);
        ASSERT_NE(cert, nullptr);
        char name[32];
        std::snprintf(name, sizeof name, "/%08lx.0", X509_subject_name_hash(cert));
        X509_free(cert);
        std::filesystem::copy_file(server.ca_file, ca_folder + name);
        std::filesystem::copy_file(other.ca_file, ca_folder + "/ca-certificates.crt");
    }
    server.route(kCheckPath, {.status = 204, .reason = "No Content"});
    const std::string endpoint = settings.endpoint;
    // Each check in a fresh process, started in a mount namespace of its own.
    auto check_in_namespace = [&](const std::string& ca_file) -> std::optional<std::string> {
        int out[2];
        if (::pipe(out) != 0) return std::nullopt;
        const pid_t pid = ::fork();
        // Making "/" recursively private stops the bind mount from spreading outside the child's
        // namespace. Exit code 77 marks a failed namespace set-up and 78 a failed exec.
        if (pid == 0) {
            ::dup2(out[1], 1);
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(ca_folder.c_str(), "/etc/ssl/certs", nullptr, MS_BIND, nullptr) != 0)
                ::_exit(77);
            // The fake release binary runs one check against the endpoint with the given CA file;
            // an empty one leaves trust to the system store.
            const char* args[] = {KORVEX_FAKE_RELEASE, "--check", endpoint.c_str(), ca_file.c_str(),
                                  nullptr};
            ::execv(KORVEX_FAKE_RELEASE, const_cast<char* const*>(args));
            ::_exit(78);
        }
        ::close(out[1]);
        // Reads until EOF, which comes once the child, now the only holder of the write end,
        // exits.
        std::string text;
        char buf[512];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<std::size_t>(n));
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
        return text;
    };
    // The folder does trust the server: the system's store reaches it through the folder.
    const auto system_store = check_in_namespace("");
    // With the other CA as the CA file, the same folder must no longer count.
    const auto pinned = check_in_namespace(other.ca_file);
    // Removed before any skip or assertion can end the test.
    std::filesystem::remove_all(ca_folder);
    // A nullopt here also covers a failed pipe or fork, all of which skip the test.
    if (!system_store) GTEST_SKIP() << "no mount namespace for this user";
    // "null" is the check's answer to the server's 204.
    EXPECT_EQ(*system_store, "null") << "the CA folder set-up did not take";
    ASSERT_TRUE(pinned);
    EXPECT_EQ(*pinned, "o certificado do servidor de atualizações não foi aceito")
        << "the CA file did not pin trust";
}

TEST_F(Updater, SilentServerTimesOut) {
    server.route(kCheckPath, {.stall = true});
    // Only the whole-check deadline is short; the 5 s stall limit from the fixture would end the
    // check later.
    settings.check_timeout = 300ms;
    seed_state();
    EXPECT_EQ(error_of(update_check(state, "pt-BR", settings)),
              "o servidor de atualizações não respondeu a tempo");
    EXPECT_EQ(state.found.value->version, "9.9.9");
}

TEST_F(Updater, EveryCheckDropsTheDownloadedPackage) {
    offer("1.4.0", "1.4.0");
    value_of(update_check(state, "pt-BR", settings));
    EXPECT_EQ(value_of(update_download(state, events, settings)), nullptr);
    ASSERT_TRUE(state.downloaded.value);
    // A new check drops the package that was downloaded after the earlier one.
    value_of(update_check(state, "pt-BR", settings));
    EXPECT_FALSE(state.downloaded.value);
    // Install refuses once the package has been dropped.
    EXPECT_EQ(error_of(update_install(state, {"/nonexistent", [](int) {}}, settings)),
              "a atualização ainda não foi baixada");
}

TEST_F(Updater, FailingProgressSinkDoesNotSpoilTheDownload) {
    offer("1.4.0", "1.4.0");
    value_of(update_check(state, "pt-BR", settings));
    // A sink that throws on every event: the download must still finish and store the package, so
    // the exception never escapes update_download.
    EventSink broken = [](const std::string&, nlohmann::ordered_json) {
        throw std::runtime_error("page gone");
    };
    EXPECT_EQ(value_of(update_download(state, broken, settings)), nullptr);
    EXPECT_EQ(*state.downloaded.value, bytes_of(package));
}

}  // namespace
}  // namespace korvex::update
