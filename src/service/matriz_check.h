// Summary, guarantee check and the remembered checked wheel of an imported wheel file.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/recount.h"
#include "engine/types.h"

namespace korvex {

// The answer of matriz_ler.
struct MatrizInfo {
    u64 jogos = 0;
    u32 k = 0;
    u32 maior = 0;
    u64 repetidos = 0;
    std::optional<ParamsDto> cabecalho;
};

// JSON keys jogos, k, maior, repetidos, cabecalho (null when absent), in this order.
nlohmann::ordered_json matriz_info_json(const MatrizInfo& info);

// The wheel file that passed the last successful check; AppState keeps at most one.
struct CheckedMatriz {
    std::string path;  // byte for byte as the check was asked for
    ParamsDto params;
    std::vector<GameMask> jogos;  // file order
};

// Games that could cover one formation at most this often still fit the engine's
// 16-bit cover counters.
inline constexpr u64 kMaxCoverCount = 65'535;

// Decimal digits with "." between groups of three: 65535 -> "65.535".
std::string group_thousands(u128 value);

// "A matriz não garante isto: {sentence}."
std::string matriz_not_guaranteed_text(const ParamsDto& params);

// Blocking jobs of matriz_ler and matriz_conferir: a value or the Portuguese message.
std::variant<MatrizInfo, std::string> read_matriz_job(const std::string& path);
std::variant<std::vector<GameMask>, std::string> check_matriz_job(const std::string& path,
                                                                  const ParamsDto& params,
                                                                  MatrixCheckProgress& progress,
                                                                  unsigned workers = 0);

}  // namespace korvex
