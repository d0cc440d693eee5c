#include "engine/params.h"

#include <algorithm>

#include "engine/primitives.h"

namespace korvex {

namespace {

inline constexpr u128 kU128Max = ~u128{0};

// The Schönheim recursion has one level per unit of t and need not saturate (for
// v = k + 1 it grows by about one per level), so it is only run as deep as any valid
// guarantee can be; deeper, the bound is not computed. 0 is always a true lower bound.
inline constexpr u32 kMaxSchonheimDepth = 64;

u128 saturating_add(u128 a, u128 b) {
    u128 sum;
    return __builtin_add_overflow(a, b, &sum) ? kU128Max : sum;
}

u128 saturating_mul(u128 a, u128 b) {
    u128 product;
    return __builtin_mul_overflow(a, b, &product) ? kU128Max : product;
}

u128 ceil_div(u128 a, u128 b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

// How many formations one game covers: the sum over j from t to min(k, m) of
// C(k, j) * C(v - k, m - j). Terms are zero unless m - j <= v - k, so j starts there;
// and once the sum saturates it stays so, which bounds the loop for any input (a run of
// more than ~260 non-zero terms contains one above 2^128). Needs t <= k < v and m <= v.
u128 formations_per_game(u32 v, u32 k, u32 t, u32 m) {
    const u32 outside = v - k;
    const u32 first = std::max(t, m > outside ? m - outside : 0u);
    const u32 last = std::min(k, m);
    u128 cov = 0;
    for (u32 j = first; j <= last && cov != kU128Max; ++j)
        cov =
            saturating_add(cov, saturating_mul(binomial_u128(k, j), binomial_u128(outside, m - j)));
    return cov;
}

std::string_view guarantee_name(u32 t, std::string& scratch) {
    switch (t) {
        case 1:
            return "1 acerto";
        case 2:
            return "duque";
        case 3:
            return "terno";
        case 4:
            return "quadra";
        case 5:
            return "quina";
        case 6:
            return "sena";
        default:
            scratch = std::to_string(t) + " acertos";
            return scratch;
    }
}

}  // namespace

std::optional<std::string> check_params(const ParamsDto& p) {
    if (p.v < 3 || p.v > 64) return "Dezenas deve ficar entre 3 e 64";
    if (p.k == 0 || p.k >= p.v) return "Por jogo deve ficar entre 1 e Dezenas-1";
    if (p.t == 0 || p.t > p.k) return "Garantia deve ficar entre 1 e Por jogo";
    if (p.m < p.t || p.m >= p.v) return "Condição deve ficar entre Garantia e Dezenas-1";
    if (binomial_u128(p.v, p.m) > kMaxFormations)
        return "C(Dezenas,Condição) acima de 120 milhões de formações";
    return std::nullopt;
}

// L(v, k, t) = ceil(v * L(v-1, k-1, t-1) / k), L(., ., 0) = 1, unwound from the innermost
// level outward. 0 (not computed) when a level would divide by zero or underflow, or when
// t is deeper than any valid guarantee.
u128 schonheim_bound(u32 v, u32 k, u32 t) {
    if (t > k || t > v || t > kMaxSchonheimDepth) return 0;
    u128 bound = 1;
    for (u32 level = 1; level <= t; ++level) {
        const u32 vl = v - t + level;
        const u32 kl = k - t + level;
        // ceil(vl * bound / kl) without a 256-bit product: the remainder part fits in 64 bits.
        const u128 whole = saturating_mul(bound / kl, vl);
        const u128 part = ceil_div(static_cast<u128>(bound % kl) * vl, kl);
        bound = saturating_add(whole, part);
    }
    return bound;
}

Preview build_preview(const ParamsDto& p) {
    Preview preview;
    preview.error = check_params(p);
    preview.valid = !preview.error.has_value();
    preview.formations = binomial_u128(p.v, p.m);
    preview.full_wheel = binomial_u128(p.v, p.k);
    if (1 <= p.t && p.t <= p.k && p.k < p.v && p.t <= p.m && p.m <= p.v) {
        if (p.t == p.m) {
            preview.lower_bound = schonheim_bound(p.v, p.k, p.t);
        } else {
            const u128 cov = formations_per_game(p.v, p.k, p.t, p.m);
            preview.lower_bound = ceil_div(preview.formations, cov);
        }
    }
    preview.lower_bound_is_schonheim = p.t == p.m;
    preview.memory_bytes = saturating_mul(14, preview.formations);
    preview.sentence = guarantee_sentence(p);
    return preview;
}

std::string guarantee_sentence(const ParamsDto& p) {
    std::string scratch;
    std::string text = "se " + std::to_string(p.m) + " das sorteadas estiverem entre as " +
                       std::to_string(p.v) + ", garanto ";
    text += guarantee_name(p.t, scratch);
    return text;
}

}  // namespace korvex
