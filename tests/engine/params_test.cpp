/*
 * Checks parameter validation and the figures shown before a run. check_params yields the message
 * of the first rule a set breaks, or nothing; build_preview reports C(v, m) formations, C(v, k)
 * games in the full wheel, a lower bound flagged as Schönheim or counting, 14 bytes per formation
 * and a sentence, even for invalid sets, saturating at the u128 maximum when exact values would
 * not fit. schonheim_bound is compared with a direct recursion over every valid v, k, t, and
 * guarantee_sentence with the name of each guarantee.
 */
#include "engine/params.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/wide_math.h"

namespace korvex {
namespace {

// The largest u32, used to show that every check and figure copes with values far past any range.
constexpr u32 kBig = 0xFFFFFFFF;

// Compared verbatim; the cases below show what they guard: v from 3 to 64, k from 1 to v − 1, t
// from 1 to k, m from t to v − 1, and C(v, m) at most kMaxFormations.
const char* const kMsgV = "Dezenas deve ficar entre 3 e 64";
const char* const kMsgK = "Por jogo deve ficar entre 1 e Dezenas-1";
const char* const kMsgT = "Garantia deve ficar entre 1 e Por jogo";
const char* const kMsgM = "Condição deve ficar entre Garantia e Dezenas-1";
const char* const kMsgN = "C(Dezenas,Condição) acima de 120 milhões de formações";

// The cases also pin the order of the checks: 15/0/0/99 breaks the k, t and m rules yet reports
// only the k message.
TEST(CheckParams, FirstFailingMessage) {
    struct Case {
        ParamsDto p;
        const char* message;  // nullptr when valid
    } cases[] = {
        {{15, 6, 4, 5}, nullptr},    {{3, 1, 1, 1}, nullptr},
        {{3, 2, 2, 2}, nullptr},     {{64, 6, 1, 6}, nullptr},
        {{64, 63, 63, 63}, nullptr}, {{64, 6, 4, 6}, nullptr},
        {{2, 1, 1, 1}, kMsgV},       {{65, 6, 4, 5}, kMsgV},
        {{0, 0, 0, 0}, kMsgV},       {{kBig, kBig, kBig, kBig}, kMsgV},
        {{15, 15, 4, 5}, kMsgK},     {{15, 0, 4, 5}, kMsgK},
        {{15, 0, 0, 99}, kMsgK},  // several fail: only the first
        {{15, 6, 0, 5}, kMsgT},      {{15, 6, 7, 8}, kMsgT},
        {{15, 6, 4, 15}, kMsgM},     {{15, 6, 4, 3}, kMsgM},
        {{15, 6, 4, kBig}, kMsgM},   {{64, 7, 1, 7}, kMsgN},
        {{40, 9, 1, 9}, kMsgN},      {{64, 63, 1, 32}, kMsgN},
    };
    for (const Case& c : cases) {
        auto result = check_params(c.p);
        if (c.message == nullptr) {
            EXPECT_FALSE(result.has_value())
                << c.p.v << "/" << c.p.k << "/" << c.p.t << "/" << c.p.m;
        } else {
            // value_or gives a valid result a text that no message equals, so the failure prints
            // it.
            EXPECT_EQ(result.value_or("(valid)"), c.message)
                << c.p.v << "/" << c.p.k << "/" << c.p.t << "/" << c.p.m;
        }
    }
}

TEST(CheckParams, FormationLimitIsInclusive) {
    // C(v, m) on both sides of 120,000,000 within one row of the table.
    EXPECT_LE(binomial_u128(64, 6), kMaxFormations);
    EXPECT_GT(binomial_u128(64, 7), kMaxFormations);
    EXPECT_LE(binomial_u128(40, 8), kMaxFormations);  // 76,904,685
    EXPECT_GT(binomial_u128(40, 9), kMaxFormations);  // 273,438,880
    // C(40, 32) = C(40, 8) = 76,904,685 fits and C(40, 31) = C(40, 9) = 273,438,880 does not, so m
    // = 32 passes and m = 31 gets the formation message.
    EXPECT_FALSE(check_params({40, 8, 1, 8}).has_value());
    EXPECT_FALSE(check_params({40, 32, 1, 32}).has_value());
    EXPECT_EQ(check_params({40, 31, 1, 31}).value_or(""), kMsgN);
}

// Invalid sets still get every figure that can be computed: a lower bound of 0 means none was
// computed (k = v, t = 0), and m > v gives 0 formations.
TEST(Preview, FiguresForKnownSets) {
    struct Case {
        ParamsDto p;
        bool valid;
        u128 formations, full_wheel, lower_bound;
        bool schonheim;
    } cases[] = {
        {{15, 6, 4, 5}, true, 3'003, 5'005, 22, false},
        {{10, 5, 3, 3}, true, 120, 252, 14, true},
        {{64, 6, 1, 6}, true, 74'974'368, 74'974'368, 3, false},  // cov 34,499,010
        {{64, 7, 1, 7}, false, 621'216'192, 621'216'192, 2, false},
        {{60, 6, 4, 6}, true, 50'063'860, 50'063'860, 2'298, false},
        {{64, 63, 63, 63}, true, 64, 64, 64, true},
        {{15, 6, 4, 15}, false, 1, 5'005, 1, false},  // m = v: bound still computed
        {{2, 1, 1, 1}, false, 2, 2, 2, true},
        {{15, 15, 4, 5}, false, 3'003, 1, 0, false},  // k = v: no bound
        {{15, 6, 0, 5}, false, 3'003, 5'005, 0, false},
        {{15, 6, 4, 16}, false, 0, 5'005, 0, false},
    };
    for (const Case& c : cases) {
        Preview pr = build_preview(c.p);
        const std::string label = std::to_string(c.p.v) + "/" + std::to_string(c.p.k) + "/" +
                                  std::to_string(c.p.t) + "/" + std::to_string(c.p.m);
        EXPECT_EQ(pr.valid, c.valid) << label;
        EXPECT_EQ(pr.error.has_value(), !c.valid) << label;
        EXPECT_EQ(pr.formations, c.formations) << label;
        EXPECT_EQ(pr.full_wheel, c.full_wheel) << label;
        EXPECT_EQ(pr.lower_bound, c.lower_bound) << label << " " << u128_to_string(pr.lower_bound);
        EXPECT_EQ(pr.lower_bound_is_schonheim, c.schonheim) << label;
        EXPECT_EQ(pr.memory_bytes, 14 * c.formations) << label;
    }
}

// 42,042 is 14 bytes × 3,003 formations, the figure for v = 15 and m = 5 that the sentence names.
TEST(Preview, DefaultSetInFull) {
    Preview pr = build_preview({});
    EXPECT_TRUE(pr.valid);
    EXPECT_FALSE(pr.error.has_value());
    EXPECT_EQ(pr.memory_bytes, 42'042);
    EXPECT_EQ(pr.sentence, "se 5 das sorteadas estiverem entre as 15, garanto quadra");
    EXPECT_EQ(build_preview({64, 7, 1, 7}).error.value_or(""), kMsgN);
}

// The counting bound divides by the number of formations one game covers; the engine
// lists those formations one by one.
TEST(Preview, CountingBoundUsesTheFormationsOfOneGame) {
    // For 15/6/4/5 one game covers C(6, 4)·9 + C(6, 5) = 135 + 6 = 141 formations, so the bound is
    // ceil(3,003 / 141) = 22, the figure used in FiguresForKnownSets.
    for (ParamsDto p : {ParamsDto{15, 6, 4, 5}, ParamsDto{12, 5, 2, 4}, ParamsDto{20, 3, 1, 5},
                        ParamsDto{9, 7, 3, 6}, ParamsDto{18, 10, 2, 9}}) {
        Engine engine(p, 1);
        const u128 cov = engine.covered_formations(full_mask(p.k)).size();
        const u128 formations = binomial_u128(p.v, p.m);
        EXPECT_EQ(build_preview(p).lower_bound, (formations + cov - 1) / cov) << p.v << "/" << p.m;
    }
}

// (v·x + k − 1) / k is ceil(v·x / k), with x the bound one step down and 1 at t = 0: 8/3/1 gives
// ceil(8/3) = 3, 9/4/2 gives ceil(27/4) = 7, 10/5/3 gives ceil(70/5) = 14.
u128 schonheim_reference(u32 v, u32 k, u32 t) {
    if (t == 0) return 1;
    return (v * schonheim_reference(v - 1, k - 1, t - 1) + k - 1) / k;
}

TEST(Schonheim, MatchesTheRecursion) {
    EXPECT_EQ(schonheim_bound(8, 3, 1), 3);
    EXPECT_EQ(schonheim_bound(9, 4, 2), 7);
    EXPECT_EQ(schonheim_bound(10, 5, 3), 14);
    EXPECT_EQ(schonheim_bound(10, 5, 0), 1);
    for (u32 v = 3; v <= 64; ++v)
        for (u32 k = 1; k < v; ++k)
            for (u32 t = 1; t <= k; ++t)
                ASSERT_EQ(schonheim_bound(v, k, t), schonheim_reference(v, k, t))
                    << v << "/" << k << "/" << t;
}

// t from 2 to 6 has its own name and any other t reads as a count, singular only for 1; the last
// check shows m = 1 also putting the verb in the singular.
TEST(GuaranteeSentence, NamesOfTheGuarantee) {
    struct Case {
        u32 t;
        const char* name;
    } cases[] = {{0, "0 acertos"}, {1, "1 acerto"},  {2, "duque"},
                 {3, "terno"},     {4, "quadra"},    {5, "quina"},
                 {6, "sena"},      {7, "7 acertos"}, {kBig, "4294967295 acertos"}};
    for (const Case& c : cases)
        EXPECT_EQ(guarantee_sentence({25, 10, c.t, 8}),
                  std::string("se 8 das sorteadas estiverem entre as 25, garanto ") + c.name);
    EXPECT_EQ(guarantee_sentence({25, 10, 1, 1}),
              "se 1 das sorteadas estiver entre as 25, garanto 1 acerto");
}

// Any u32 values: the figures are exact when they fit in 128 bits, saturate otherwise,
// and the lower bound stays a true lower bound (0 when it is not computed).
TEST(Preview, AbsurdValuesGiveBoundedFigures) {
    struct Case {
        ParamsDto p;
        const char* message;
        u128 formations, lower_bound;
    } cases[] = {
        {{kBig, kBig, kBig, kBig}, kMsgV, 1, 0},
        {{kBig, kBig - 1, kBig - 1, kBig - 1}, kMsgV, kBig, 0},
        {{kBig, kBig - 1, 1, kBig - 1}, kMsgV, kBig, 1},
        {{kBig, kBig / 2, 1, kBig / 2}, kMsgV, kU128Max, 1},
        {{kBig, kBig / 2, kBig / 4, kBig / 2}, kMsgV, kU128Max, 1},
        {{kBig, 2, 1, 2}, kMsgV, 9'223'372'030'412'324'865u, 1'073'741'824},
        {{kBig, 3, 2, 2}, kMsgV, 9'223'372'030'412'324'865u, 3'074'457'343'470'774'955u},
        {{1000, 500, 100, 100}, kMsgV, kU128Max, 0},  // Schönheim too deep: not computed
        {{kBig, 100, 64, 64}, kMsgV, kU128Max, kU128Max},
        {{64, 63, 1, kBig}, kMsgM, 0, 0},
    };
    for (const Case& c : cases) {
        Preview pr = build_preview(c.p);
        const std::string label = std::to_string(c.p.v) + "/" + std::to_string(c.p.k) + "/" +
                                  std::to_string(c.p.t) + "/" + std::to_string(c.p.m);
        EXPECT_FALSE(pr.valid) << label;
        EXPECT_EQ(pr.error.value_or(""), c.message) << label;
        EXPECT_EQ(pr.formations, c.formations) << label;
        EXPECT_EQ(pr.lower_bound, c.lower_bound) << label << " " << u128_to_string(pr.lower_bound);
        // 14 × formations would wrap above kU128Max / 14, so memory saturates there.
        EXPECT_EQ(pr.memory_bytes, c.formations > kU128Max / 14 ? kU128Max : 14 * c.formations)
            << label;
    }
}

}  // namespace
}  // namespace korvex
