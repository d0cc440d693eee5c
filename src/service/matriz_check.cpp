/*
 * Turns an imported wheel file into either a summary or a checked list of games; each job answers
 * a value or a Portuguese message. The check reads the file under the progress cancel flag, then
 * rejects parameters that fail validation, a game size other than k, or a number above v. It also
 * refuses wheels whose size and guarantee could overflow the engine's 16-bit cover counters, and
 * only then recounts coverage. Only a fully covered wheel returns its games, in file order.
 */
#include "service/matriz_check.h"

#include "engine/cover_count.h"
#include "engine/params.h"
#include "engine/primitives.h"
#include "service/count_text.h"
#include "service/dezena_text.h"
#include "service/matriz_file.h"

namespace korvex {
namespace {

// The most games that can share at least t numbers with one fixed formation: the
// highest cover count any formation can reach.
u128 max_cover_count(const ParamsDto& p) {
    return sets_meeting_at_least(p.v, p.m, p.k, p.t);
}

}  // namespace

nlohmann::ordered_json matriz_info_json(const MatrizInfo& info) {
    nlohmann::ordered_json json;
    json["jogos"] = info.jogos;
    json["k"] = info.k;
    json["maior"] = info.maior;
    json["repetidos"] = info.repetidos;
    if (info.cabecalho) {
        const ParamsDto& h = *info.cabecalho;
        json["cabecalho"] = {{"v", h.v}, {"k", h.k}, {"t", h.t}, {"m", h.m}};
    } else {
        json["cabecalho"] = nullptr;
    }
    return json;
}

std::string group_thousands(u128 value) {
    const std::string digits = u128_to_string(value);
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A dot goes before digit i when the digits left from i are a multiple of three: for
        // "1234567" that is before indices 1 and 4, giving "1.234.567".
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back('.');
        grouped.push_back(digits[i]);
    }
    return grouped;
}

std::string matriz_not_guaranteed_text(const ParamsDto& params) {
    return "A matriz não garante isto: " + guarantee_sentence(params) + ".";
}

std::variant<MatrizInfo, std::string> read_matriz_job(const std::string& path) {
    MatrizRead read = parse_matriz_file(path);
    // Alternative 1 holds the read's message, moved out rather than copied.
    if (read.index() == 1) return std::get<1>(std::move(read));
    const MatrizFile& file = std::get<0>(read);
    return MatrizInfo{file.jogos.size(), file.k, file.maior, file.repetidos, file.cabecalho};
}

std::variant<std::vector<GameMask>, std::string> check_matriz_job(const std::string& path,
                                                                  const ParamsDto& params,
                                                                  MatrixCheckProgress& progress,
                                                                  unsigned workers) {
    // The exit and Cancelar reach a check that is still reading its file.
    MatrizRead read = parse_matriz_file(path, &progress.cancel);
    if (read.index() == 1) return std::get<1>(std::move(read));
    // Not const, so the games can be moved out when the wheel is covered.
    MatrizFile& file = std::get<0>(read);

    // Errors in reading the file are reported before any error in the parameters.
    if (auto message = check_params(params)) return *std::move(message);
    if (file.k != params.k) {
        return "Os jogos do arquivo têm " + count_text(file.k, "dezena", "dezenas") +
               ", e os parâmetros pedem " + std::to_string(params.k) + " por jogo.";
    }
    if (file.maior > params.v) {
        return "O arquivo usa a dezena " + two_digits(file.maior) + ", e os parâmetros têm só " +
               std::to_string(params.v) + " dezenas.";
    }
    // The engine counts the games covering each formation in 16 bits; a wheel that could
    // push one formation past that must not reach it.
    const u64 n = file.jogos.size();
    // The file's games are distinct, so no formation can be covered more often than
    // max_cover_count allows. A wheel is refused only when both bounds pass 65,535, for example
    // 70,000 games under a guarantee whose bound is higher.
    if (n > kMaxCoverCount && max_cover_count(params) > kMaxCoverCount) {
        return "Com esta garantia, uma matriz de " + group_thousands(n) +
               " jogos passa do que o Korvex consegue reduzir. Importe até " +
               group_thousands(kMaxCoverCount) + " jogos ou use uma garantia mais alta.";
    }

    const RecountResult result = recount_coverage(params, file.jogos, progress, workers);
    switch (result.code) {
        case RecountCode::Covered:
            return std::move(file.jogos);
        case RecountCode::Uncovered:
            // The uncovered count is quoted against the total of C(v,m) formations.
            return matriz_not_guaranteed_text(params) + " " + group_thousands(result.uncovered) +
                   " de " + group_thousands(binomial_u128(params.v, params.m)) +
                   " formações ficam sem cobertura.";
        case RecountCode::NotCovered:
            return matriz_not_guaranteed_text(params);
        // Any other code is answered with the cancelled-reading text.
        default:
            return std::string(kMatrizReadCancelledText);
    }
}

}  // namespace korvex
