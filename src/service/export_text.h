// The export texts of a wheel (DAT, TXT, CSV), the relabelling with the player's own
// numbers 00..99, and the default file name. UTF-8, LF line ends, two-digit numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/types.h"

namespace korvex {

enum class ExportFormat : u8 { Dat = 0, Txt = 1, Csv = 2 };

// "Dat", "Txt", "Csv": the names the commands take.
const char* export_format_name(ExportFormat format);
// "DAT", "TXT", "CSV".
const char* export_format_extension(ExportFormat format);

// A refused relabelling list: "As dezenas vão de 00 a 99." or "Escolha {} dezenas distintas
// (vieram {}).".
struct RelabelError {
    std::string message;
};

// Ascending, except that 0 counts as 100 (so 00 comes after 99).
void sort_dezenas(std::vector<u8>& list);

// The user's relabelling list, sorted and without repeats, checked to hold exactly v
// distinct values from 0 to 99; or the first message that refuses it.
std::variant<std::vector<u8>, RelabelError> check_relabel(std::vector<u8> dezenas, u32 v);

// The whole text of the games in list order; `relabel` (checked, v values) writes value
// j-1 in place of number j.
std::string format_export(const ParamsDto& params, const std::vector<GameMask>& games,
                          ExportFormat format, const std::optional<std::vector<u8>>& relabel);

// The relabelling check, then the whole text; fails only with a relabelling message.
std::variant<std::string, RelabelError> build_export(const ParamsDto& params,
                                                     const std::vector<GameMask>& wheel,
                                                     ExportFormat format,
                                                     const std::optional<std::vector<u8>>& dezenas);

// The first `lines` lines of the export text joined by LF, without a line end after the
// last; a refused relabelling list shows the plain numbers. Builds only those lines.
std::string preview_export(const ParamsDto& params, const std::vector<GameMask>& wheel,
                           ExportFormat format, u64 lines,
                           const std::optional<std::vector<u8>>& dezenas);

// "V{v:02}{k:02}{t:02}{m:02}A.{extension}", for example V15060405A.DAT.
std::string default_export_name(const ParamsDto& params, ExportFormat format);

}  // namespace korvex
