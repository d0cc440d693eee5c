/*
 * Checks that count_text writes the count as plain digits with no grouping, then the singular word
 * only for exactly 1 and the plural for every other count, including 0 and the largest u64.
 */
#include "service/count_text.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(CountText, SingularForExactlyOne) {
    struct Case {
        u64 n;
        const char* one;
        const char* many;
        const char* text;
    };
    const Case cases[] = {
        {0, "jogo", "jogos", "0 jogos"},
        {1, "jogo", "jogos", "1 jogo"},
        {2, "jogo", "jogos", "2 jogos"},
        {1, "dezena", "dezenas", "1 dezena"},
        {11, "dezena", "dezenas", "11 dezenas"},
        {1, "formação", "formações", "1 formação"},
        {1'000'001, "jogo", "jogos", "1000001 jogos"},
        {kU64Max, "jogo", "jogos", "18446744073709551615 jogos"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(count_text(c.n, c.one, c.many), c.text);
    }
}

}  // namespace
}  // namespace korvex
