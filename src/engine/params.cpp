#include "engine/params.h"

#include "engine/cover_count.h"
#include "engine/primitives.h"
#include "engine/wide_math.h"

namespace korvex {

namespace {

// The Schönheim recursion has one level per unit of t and need not saturate (for
// v = k + 1 it grows by about one per level), so it is only run as deep as any valid
// guarantee can be; deeper, the bound is not computed. 0 is always a true lower bound.
inline constexpr u32 kMaxSchonheimDepth = 64;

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
            const u128 cov = formations_per_game(p);
            preview.lower_bound = ceil_div(preview.formations, cov);
        }
    }
    preview.lower_bound_is_schonheim = p.t == p.m;
    preview.memory_bytes = run_memory_bytes(p);
    preview.sentence = guarantee_sentence(p);
    return preview;
}

u128 run_memory_bytes(const ParamsDto& p) {
    return saturating_mul(14, binomial_u128(p.v, p.m));
}

std::string guarantee_sentence(const ParamsDto& p) {
    std::string scratch;
    std::string text = "se " + std::to_string(p.m) +
                       (p.m == 1 ? " das sorteadas estiver" : " das sorteadas estiverem") +
                       " entre as " + std::to_string(p.v) + ", garanto ";
    text += guarantee_name(p.t, scratch);
    return text;
}

}  // namespace korvex
