// The release list fetched for the page: its address, what is kept of a page, and how each
// failure is answered.
#include <gtest/gtest.h>

#include <chrono>

#include "test_tls_server.h"
#include "update/releases.h"

namespace korvex::update {
namespace {

using namespace std::chrono_literals;
using testing::TestServer;

// The request target the server receives for page 0 of linux x86_64.
const std::string kPage0 = "/v1/releases/linux-x86_64?page=0";

// The endpoint has placeholders on the test server, but only its origin is kept for the list URL.
// ca_file lets TLS verify the test server's certificate.
struct Releases : ::testing::Test {
    TestServer server;
    Settings settings;

    Releases() {
        settings.endpoint = server.url("/v1/update/{{target}}/{{arch}}/{{current_version}}");
        settings.target = "linux";
        settings.arch = "x86_64";
        settings.current_version = "1.3.1";
        settings.ca_file = server.ca_file;
        settings.connect_timeout = 5s;
        settings.check_timeout = 5s;
    }

    // Turns the Answer variant into one string: an error becomes "error: " plus its text.
    // ordered_json keeps key order, so a dump can be compared exactly.
    std::string answer_text(const Answer& answer) {
        if (auto* text = std::get_if<std::string>(&answer)) return "error: " + *text;
        return std::get<nlohmann::ordered_json>(answer).dump();
    }
};

TEST(ReleasesUrl, TheEndpointOriginWithTheListPath) {
    struct Case {
        const char* endpoint;
        u32 page;
        const char* url;
    };
    const Case cases[] = {
        {"https://up.example/v1/update/{{target}}/{{arch}}/{{current_version}}", 0,
         "https://up.example/v1/releases/linux-x86_64?page=0"},
        {"https://127.0.0.1:8443/x/y", 7, "https://127.0.0.1:8443/v1/releases/linux-x86_64?page=7"},
        {"https://up.example", 1, "https://up.example/v1/releases/linux-x86_64?page=1"},
    };
    for (const Case& c : cases) {
        Settings s;
        s.endpoint = c.endpoint;
        s.target = "linux";
        s.arch = "x86_64";
        EXPECT_EQ(releases_url(s, c.page), c.url) << c.endpoint;
    }
}

TEST_F(Releases, PageKeepsOnlyTheListFields) {
    // Dropped are "url", the top-level "extra", the number 7 among the notes, and notes that are
    // not a list ("en"). A missing or negative pub_date becomes 0, and missing notes become {}.
    server.route(kPage0, {.body = R"({"items":[
        {"version":"1.3.1","pub_date":1741165650,"url":"https://x/pkg","notes":{
            "pt-BR":["Novo","<b>texto</b>",7],"en":"not a list"}},
        {"version":"1.3.0"},
        {"version":"1.2.9","pub_date":-5,"notes":{"pt":[]}}],
        "has_more":true,"extra":1})"});
    EXPECT_EQ(
        answer_text(update_releases(0, settings)),
        R"({"items":[{"version":"1.3.1","pub_date":1741165650,"notes":{"pt-BR":["Novo","<b>texto</b>"]}},)"
        R"({"version":"1.3.0","pub_date":0,"notes":{}},)"
        R"({"version":"1.2.9","pub_date":0,"notes":{"pt":[]}}],"has_more":true})");
    // Exactly one request is made, for page 0.
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, kPage0);
}

TEST_F(Releases, EachPageAskedByItsNumber) {
    server.route("/v1/releases/linux-x86_64?page=3", {.body = R"({"items":[]})"});
    // A page without "has_more" answers false.
    EXPECT_EQ(answer_text(update_releases(3, settings)), R"({"items":[],"has_more":false})");
}

TEST_F(Releases, Failures) {
    // A non-200 status is reported as its number alone; the body "nada" is not shown.
    server.route(kPage0, {.status = 404, .reason = "Not Found", .body = "nada"});
    EXPECT_EQ(answer_text(update_releases(0, settings)), "error: 404");

    struct Case {
        const char* body;
        const char* error;
    };
    const Case cases[] = {
        {"[]", "error: lista de versões inválida: não é um objeto JSON"},
        {"{\"items\":", "error: lista de versões inválida: não é um objeto JSON"},
        {R"({"has_more":false})", "error: lista de versões inválida: falta a lista \"items\""},
        {R"({"items":[{"notes":{}}]})", "error: lista de versões inválida: item sem \"version\""},
        {R"({"items":[3]})", "error: lista de versões inválida: um item não é um objeto"},
        {R"({"items":[],"has_more":"sim"})",
         "error: lista de versões inválida: \"has_more\" não é verdadeiro nem falso"},
    };
    // Each case replaces the page 0 route with its own body.
    for (const Case& c : cases) {
        server.route(kPage0, {.body = c.body});
        EXPECT_EQ(answer_text(update_releases(0, settings)), c.error) << c.body;
    }
}

TEST_F(Releases, PagesPastTheLimitAreNotAsked) {
    server.route("/v1/releases/linux-x86_64?page=20", {.body = R"({"items":[]})"});
    // Page 20, the limit, is refused before any request, even though the server has a route for
    // it. So pages 0 to 19 are the ones that can be asked.
    EXPECT_EQ(answer_text(update_releases(kMaxReleasePages, settings)),
              "error: a lista de versões tem páginas demais (até 20)");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Releases, APageOverTheSizeCapIsRefused) {
    // A body of about 2000 bytes against a cap of 1000; only the fact that it is an error is
    // pinned, not the message.
    settings.max_release_page_bytes = 1000;
    server.route(kPage0, {.body = R"({"items":[],"pad":")" + std::string(2000, 'x') + "\"}"});
    std::string text = answer_text(update_releases(0, settings));
    EXPECT_TRUE(text.starts_with("error: ")) << text;
}

TEST(ReleasesOffline, NoServerIsAFailureMessage) {
    Settings s;
    // Port 1 on loopback is expected to refuse the connection. The failure must come back as a
    // non-empty string in the Answer, not as an exception.
    s.endpoint = "https://127.0.0.1:1/v1/update";
    s.target = "linux";
    s.arch = "x86_64";
    s.connect_timeout = 2s;
    s.check_timeout = 2s;
    auto answer = update_releases(0, s);
    ASSERT_TRUE(std::holds_alternative<std::string>(answer));
    EXPECT_FALSE(std::get<std::string>(answer).empty());
}

}  // namespace
}  // namespace korvex::update
