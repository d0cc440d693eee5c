// The reader of wheel files (.txt, .dat, .csv): one game per line, comments, and an
// optional header comment C(v,k,t,m). Lenient before the first game, strict after it.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/types.h"

namespace korvex {

// Files above this size are refused: no real wheel file comes close, and reading a
// runaway file whole would only exhaust memory.
inline constexpr u64 kMatrizMaxBytes = u64{256} << 20;

struct MatrizFile {
    std::vector<GameMask> jogos;  // distinct games in file order, never empty
    u64 repetidos = 0;            // game lines dropped as repeats
    std::optional<ParamsDto> cabecalho;
    u32 k = 0;      // numbers per game
    u32 maior = 0;  // largest number used
};

// Either the file's games or the one Portuguese message that refuses it.
using MatrizRead = std::variant<MatrizFile, std::string>;

// What a reading answers when its caller cancelled it; the matrix check is the caller
// that cancels, and this is its text.
inline constexpr const char* kMatrizReadCancelledText = "Conferência cancelada.";
// A reading looks at its cancel flag after every this much work: the bytes of each line,
// and for a line longer than this each character of each walk over it. A file under
// 8 MB is read through.
inline constexpr std::size_t kMatrizCancelLookWork = std::size_t{8} << 20;

// Blocking; reads only regular files, never waits on a FIFO or device. With `cancel`, the
// reading looks at it every few megabytes and ends with kMatrizReadCancelledText once set.
MatrizRead parse_matriz_file(const std::string& path, const std::atomic<bool>* cancel = nullptr);

// The grammar on the file's bytes, as parse_matriz_file applies it after reading.
MatrizRead parse_matriz_bytes(std::string_view bytes, const std::atomic<bool>* cancel = nullptr);

// Pieces of a clean line between separators (Unicode white space and , ; | -).
std::vector<std::u32string_view> split_dezena_tokens(std::u32string_view clean_line);

// The numbers of the text between "C(" and ")", or nothing when a piece is not one.
std::optional<std::vector<u32>> parse_header_numbers(std::u32string_view inner);

}  // namespace korvex
