// The texts the updater reads from the service and writes for the page: release versions,
// publication dates, status lines and the check's reply.
#include <gtest/gtest.h>

#include "update/failure.h"
#include "update/pub_date.h"
#include "update/release_reply.h"
#include "update/semver.h"
#include "update/status_text.h"

namespace korvex::update {
namespace {

TEST(PubDate, WrittenInTheServiceOffsetWithTrimmedFraction) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"2025-03-05T09:07:30Z", "2025-03-05 9:07:30.0 +00:00:00"},
        {"2025-03-05t09:07:30z", "2025-03-05 9:07:30.0 +00:00:00"},
        {"2025-03-05T00:00:00.5000Z", "2025-03-05 0:00:00.5 +00:00:00"},
        {"2025-03-05T23:59:59.123456789-03:00", "2025-03-05 23:59:59.123456789 -03:00:00"},
        {"2025-03-05T23:59:59.1234567891+05:30", "2025-03-05 23:59:59.123456789 +05:30:00"},
        {"2025-03-05T12:00:00.000-00:00", "2025-03-05 12:00:00.0 +00:00:00"},
        {"2024-02-29T10:00:00+00:00", "2024-02-29 10:00:00.0 +00:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_pub_date(c.in).value_or("<none>"), c.out) << c.in;
}

TEST(PubDate, RefusesWhatIsNoRfc3339DateTime) {
    for (const char* in :
         {"", "2025-03-05", "2025-03-05T09:07:30", "2025-03-05 09:07:30Z", "2025-02-29T00:00:00Z",
          "2025-13-01T00:00:00Z", "2025-03-05T24:00:00Z", "2025-03-05T09:60:00Z",
          "2025-03-05T09:07:30.Z", "2025-03-05T09:07:30+0300", "2025-03-05T09:07:30+24:00",
          "2025-03-05T09:07:30Zjunk", "1741165650"})
        EXPECT_FALSE(format_pub_date(in)) << in;
}

TEST(Semver, OrdersByPrecedence) {
    // Each is older than the next.
    const char* ordered[] = {"1.2.9",      "1.3.0-alpha",  "1.3.0-alpha.1", "1.3.0-alpha.beta",
                             "1.3.0-beta", "1.3.0-beta.2", "1.3.0-beta.11", "1.3.0-rc.1",
                             "1.3.0",      "1.3.1",        "1.9.9",         "1.10.0",
                             "2.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        auto a = parse_version(ordered[i]), b = parse_version(ordered[i + 1]);
        ASSERT_TRUE(a && b) << ordered[i] << " " << ordered[i + 1];
        EXPECT_LT(compare_versions(*a, *b), 0) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_GT(compare_versions(*b, *a), 0) << ordered[i + 1] << " > " << ordered[i];
    }
    EXPECT_EQ(compare_versions(*parse_version("1.3.1+build.7"), *parse_version("1.3.1")), 0);
}

TEST(Semver, RefusesOtherTexts) {
    for (const char* in : {"", "1.3", "1.3.1.0", "v1.3.1", "01.3.1", "1.3.1-", "1.3.1-01", "1.3.1+",
                           "1.3.1-a..b", " 1.3.1", "1.3.x", "99999999999999999999.0.0"})
        EXPECT_FALSE(parse_version(in)) << in;
}

TEST(StatusText, StandardPhraseOrUnknown) {
    EXPECT_EQ(status_text(404), "404 Not Found");
    EXPECT_EQ(status_text(500), "500 Internal Server Error");
    EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

struct ReleaseReply : ::testing::Test {
    Settings settings = [] {
        Settings s;
        s.current_version = "1.3.1";
        return s;
    }();
    std::vector<Header> headers{{"accept-language", "pt-BR"}};

    std::optional<Update> read(const nlohmann::json& reply) {
        return read_release_reply(reply.dump(), settings, headers);
    }
};

TEST_F(ReleaseReply, KeepsWhatTheDownloadNeeds) {
    auto update = read({{"version", "1.4.0"},
                        {"notes", "a\nb"},
                        {"pub_date", "2025-03-05T09:07:30Z"},
                        {"url", "https://127.0.0.1/pkg"},
                        {"signature", "c2ln"}});
    ASSERT_TRUE(update);
    EXPECT_EQ(update->version, "1.4.0");
    EXPECT_EQ(update->current_version, "1.3.1");
    EXPECT_EQ(update->notes, "a\nb");
    EXPECT_EQ(update->date, "2025-03-05 9:07:30.0 +00:00:00");
    EXPECT_EQ(update->download_url, "https://127.0.0.1/pkg");
    EXPECT_EQ(update->signature, "c2ln");
    EXPECT_EQ(update->headers, headers);
}

TEST_F(ReleaseReply, NotesAndDateMayBeAbsentOrNull) {
    for (const nlohmann::json& absent :
         {nlohmann::json::object(), nlohmann::json{{"notes", nullptr}, {"pub_date", nullptr}}}) {
        nlohmann::json reply = absent;
        reply["version"] = "1.4.0";
        reply["url"] = "https://127.0.0.1/pkg";
        reply["signature"] = "c2ln";
        auto update = read(reply);
        ASSERT_TRUE(update);
        EXPECT_FALSE(update->notes);
        EXPECT_FALSE(update->date);
    }
}

TEST_F(ReleaseReply, RefusesIncompleteOrMalformedReplies) {
    const nlohmann::json good = {
        {"version", "1.4.0"}, {"url", "https://127.0.0.1/pkg"}, {"signature", "c2ln"}};
    std::vector<nlohmann::json> bad;
    for (const char* key : {"version", "url", "signature"}) {
        bad.push_back(good);
        bad.back().erase(key);
        bad.push_back(good);
        bad.back()[key] = 7;
    }
    for (auto [key, value] : std::vector<std::pair<const char*, nlohmann::json>>{
             {"version", "1.4"}, {"notes", 3}, {"pub_date", "ontem"}, {"url", "http://x/pkg"}}) {
        bad.push_back(good);
        bad.back()[key] = value;
    }
    for (const nlohmann::json& reply : bad) EXPECT_THROW(read(reply), Failure) << reply.dump();
    EXPECT_THROW(read_release_reply("<html>", settings, headers), Failure);
    EXPECT_THROW(read_release_reply("[1]", settings, headers), Failure);
}

}  // namespace
}  // namespace korvex::update
