// The splash close handshake: whichever order the splash and janela_pronta meet in, the
// splash gets exactly one close.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/desktop/splash_flags.h"

namespace korvex {
namespace {

// Records each close the handshake posts: how many and the last handle. Both are atomic because
// the racing test posts from several threads.
struct Posts {
    std::atomic<int> count{0};
    std::atomic<std::uintptr_t> last{0};
    // Each call returns a callback bound to this object, so the Posts must outlive every use of
    // the returned PostClose.
    PostClose fn() {
        return [this](std::uintptr_t h) {
            count.fetch_add(1);
            last.store(h);
        };
    }
};

TEST(SplashHandshake, SplashFirstThenReadyPostsOnceFromReady) {
    SplashFlags flags;
    Posts posts;
    splash_publish(flags, 42, posts.fn());
    EXPECT_EQ(posts.count, 0);
    request_splash_close(flags, posts.fn());
    EXPECT_EQ(posts.count, 1);
    EXPECT_EQ(posts.last, 42u);
    // The handle is zeroed once its close is posted, so neither side can post it again.
    EXPECT_EQ(flags.splash_hwnd.load(), 0u);
}

TEST(SplashHandshake, ReadyFirstThenSplashClosesItself) {
    SplashFlags flags;
    Posts posts;
    request_splash_close(flags, posts.fn());
    EXPECT_EQ(posts.count, 0);  // nothing to close yet
    EXPECT_TRUE(flags.splash_close_requested.load());
    // Publishing after the request finds the flag set and posts the close of its own handle at
    // once.
    splash_publish(flags, 7, posts.fn());
    EXPECT_EQ(posts.count, 1);
    EXPECT_EQ(posts.last, 7u);
    EXPECT_EQ(flags.splash_hwnd.load(), 0u);
}

TEST(SplashHandshake, ReadyIsOneShot) {
    SplashFlags flags;
    // Only the first take returns true; the racing test relies on this to let a single ready
    // thread go on to request the close.
    EXPECT_TRUE(take_main_window_ready(flags));
    EXPECT_FALSE(take_main_window_ready(flags));
    EXPECT_FALSE(take_main_window_ready(flags));
}

TEST(SplashHandshake, WithdrawClearsOnlyItsOwnHandle) {
    SplashFlags flags;
    Posts posts;
    splash_publish(flags, 5, posts.fn());
    // Withdrawing 6 while 5 is published changes nothing: only the published handle is cleared.
    splash_withdraw(flags, 6);
    EXPECT_EQ(flags.splash_hwnd.load(), 5u);
    splash_withdraw(flags, 5);
    EXPECT_EQ(flags.splash_hwnd.load(), 0u);
    request_splash_close(flags, posts.fn());
    EXPECT_EQ(posts.count, 0);  // a closed splash gets no close
}

// Racing sides: exactly one close, every time.
TEST(SplashHandshake, RacingSidesPostExactlyOnce) {
    // Many rounds vary how the threads interleave; each round starts from fresh flags and
    // counters.
    for (int round = 0; round < 300; ++round) {
        SplashFlags flags;
        Posts posts;
        std::atomic<bool> go{false};
        std::thread splash([&] {
            // Every thread spins on go so that all three start as close together as possible.
            while (!go.load()) {
            }
            splash_publish(flags, 99, posts.fn());
        });
        std::thread ready([&] {
            while (!go.load()) {
            }
            // Two ready threads race, but take_main_window_ready lets at most one of them request
            // the close.
            if (take_main_window_ready(flags)) request_splash_close(flags, posts.fn());
        });
        std::thread ready_again([&] {
            while (!go.load()) {
            }
            if (take_main_window_ready(flags)) request_splash_close(flags, posts.fn());
        });
        go.store(true);
        splash.join();
        ready.join();
        ready_again.join();
        ASSERT_EQ(posts.count, 1) << "round " << round;
        ASSERT_EQ(posts.last, 99u);
    }
}

TEST(SplashPicture, AcceptsOnly8BitRgbOrRgba) {
    auto png = [](unsigned depth, unsigned type) {
        // A minimal PNG head: the eight-byte signature, the IHDR length and type, then width and
        // height, followed by the bit depth and colour type under test.
        std::vector<unsigned char> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                                        'I',  'H', 'D', 'R', 0,    0,    3,    82,   0, 0, 1, 214};
        b.push_back(static_cast<unsigned char>(depth));
        b.push_back(static_cast<unsigned char>(type));
        // Compression, filter and interlace are 0, and no chunk CRC follows, yet the accepted
        // cases pass without one.
        b.insert(b.end(), {0, 0, 0});
        return b;
    };
    struct Case {
        unsigned depth, type;
        bool ok;
    };
    // In PNG, colour types 2 and 6 are RGB and RGBA; grey (0), palette (3), grey with alpha (4)
    // and any depth other than 8 are refused.
    for (const Case c : {Case{8, 2, true}, Case{8, 6, true}, Case{16, 2, false}, Case{8, 0, false},
                         Case{8, 3, false}, Case{8, 4, false}})
        EXPECT_EQ(splash_png_acceptable(png(c.depth, c.type)), c.ok) << c.depth << "/" << c.type;
    // Forty bytes with no signature and an empty buffer both fail.
    const std::vector<unsigned char> not_png(40, 'x');
    EXPECT_FALSE(splash_png_acceptable(not_png));
    EXPECT_FALSE(splash_png_acceptable({}));
}

}  // namespace
}  // namespace korvex
