/*
 * Builds the export text of a wheel in the DAT, TXT or CSV format, and the default file name.
 * for_each_export_line produces the header, then one line per game, and passes each line to a
 * callback. format_export keeps every line. preview_export stops after the requested count.
 * build_export and preview_export both run check_relabel first, so that each bit of a game can be
 * written as one of the player's own numbers.
 */
#include "service/export_text.h"

#include <algorithm>
#include <bit>

#include "service/count_text.h"
#include "service/dezena_text.h"

namespace korvex {

namespace {

// Sort key that places 0 after 99.
inline unsigned relabel_key(u8 x) {
    return x == 0 ? 100u : x;
}

// At least two digits, zero-padded.
void append_padded(std::string& out, u32 value) {
    if (value < 10) out.push_back('0');
    out.append(std::to_string(value));
}

void append_game_line(std::string& out, GameMask game, const std::vector<u8>* relabel,
                      char separator, std::vector<u8>& scratch) {
    // Bit i stands for number i+1, and the lowest bit is taken first, so the numbers come out
    // ascending: mask 0b101 gives "01 03".
    if (relabel == nullptr) {
        bool first = true;
        for (; game != 0; game &= game - 1) {
            if (!first) out.push_back(separator);
            first = false;
            append_two_digits(out, static_cast<unsigned>(std::countr_zero(game) + 1));
        }
        return;
    }
    // With relabelling, the values are collected and then sorted by sort_dezenas, so a relabelled
    // 00 is written last.
    scratch.clear();
    for (; game != 0; game &= game - 1) {
        const auto bit = static_cast<std::size_t>(std::countr_zero(game));
        if (bit >= relabel->size()) internal_error("dezena sem rótulo");
        scratch.push_back((*relabel)[bit]);
    }
    sort_dezenas(scratch);
    for (std::size_t i = 0; i < scratch.size(); ++i) {
        if (i > 0) out.push_back(separator);
        append_two_digits(out, scratch[i]);
    }
}

// For example, v=15, k=6, t=4, m=5 with 3 games gives "; C(15,6,4,5) 3 jogos", followed by the
// list when there is relabelling.
std::string dat_header(const ParamsDto& p, std::size_t games, const std::vector<u8>* relabel) {
    std::string line = "; C(" + std::to_string(p.v) + "," + std::to_string(p.k) + "," +
                       std::to_string(p.t) + "," + std::to_string(p.m) + ") " +
                       count_text(games, "jogo", "jogos");
    if (relabel != nullptr) {
        line.append(" \xC2\xB7 dezenas");
        for (u8 x : *relabel) {
            line.push_back(' ');
            append_two_digits(line, x);
        }
    }
    return line;
}

// Column names, for example k=3 gives "d1;d2;d3".
std::string csv_header(u32 k) {
    std::string line;
    for (u32 c = 1; c <= k; ++c) {
        if (c > 1) line.push_back(';');
        line.append("d").append(std::to_string(c));
    }
    return line;
}

// Hands the text's lines, without their line ends, to `emit` in order until it returns
// false, so a preview builds only the lines it shows.
template <class Emit>
void for_each_export_line(const ParamsDto& params, const std::vector<GameMask>& games,
                          ExportFormat format, const std::vector<u8>* relabel, Emit&& emit) {
    // Txt has no header line; with a header, the header counts as one line for a preview.
    if (format == ExportFormat::Dat) {
        if (!emit(dat_header(params, games.size(), relabel))) return;
    } else if (format == ExportFormat::Csv) {
        if (!emit(csv_header(params.k))) return;
    }
    const char separator = format == ExportFormat::Csv ? ';' : ' ';
    std::string line;
    std::vector<u8> scratch;
    for (GameMask game : games) {
        line.clear();
        append_game_line(line, game, relabel, separator, scratch);
        if (!emit(line)) return;
    }
}

}  // namespace

const char* export_format_name(ExportFormat format) {
    switch (format) {
        case ExportFormat::Dat:
            return "Dat";
        case ExportFormat::Txt:
            return "Txt";
        case ExportFormat::Csv:
            return "Csv";
    }
    // Reached only by a value outside the three enumerators.
    internal_error("formato de exportação desconhecido");
}

const char* export_format_extension(ExportFormat format) {
    switch (format) {
        case ExportFormat::Dat:
            return "DAT";
        case ExportFormat::Txt:
            return "TXT";
        case ExportFormat::Csv:
            return "CSV";
    }
    internal_error("formato de exportação desconhecido");
}

void sort_dezenas(std::vector<u8>& list) {
    const auto less = [](u8 a, u8 b) { return relabel_key(a) < relabel_key(b); };
    // Short lists use insertion sort and longer ones std::sort; both give the same order under the
    // same key.
    if (list.size() <= 20) {
        for (std::size_t i = 1; i < list.size(); ++i) {
            const u8 x = list[i];
            std::size_t j = i;
            for (; j > 0 && less(x, list[j - 1]); --j) list[j] = list[j - 1];
            list[j] = x;
        }
    } else {
        std::sort(list.begin(), list.end(), less);
    }
}

std::variant<std::vector<u8>, RelabelError> check_relabel(std::vector<u8> dezenas, u32 v) {
    sort_dezenas(dezenas);
    // std::unique only removes repeats that sit next to each other, which holds here because the
    // list was sorted just before.
    dezenas.erase(std::unique(dezenas.begin(), dezenas.end()), dezenas.end());
    // The range check runs before the count, so a list that fails both gets the range message. A
    // {5,5,7} list with v=3 becomes {5,7} and gets "Escolha 3 dezenas distintas (vieram 2).".
    if (std::any_of(dezenas.begin(), dezenas.end(), [](u8 x) { return x > 99; })) {
        return RelabelError{"As dezenas vão de 00 a 99."};
    }
    if (dezenas.size() != v) {
        return RelabelError{"Escolha " + std::to_string(v) + " dezenas distintas (vieram " +
                            std::to_string(dezenas.size()) + ")."};
    }
    return dezenas;
}

std::string format_export(const ParamsDto& params, const std::vector<GameMask>& games,
                          ExportFormat format, const std::optional<std::vector<u8>>& relabel) {
    std::string text;
    // Estimate: about three bytes per number (two digits and a separator) plus a newline, for each
    // game line and for the header.
    text.reserve((games.size() + 1) * (static_cast<std::size_t>(params.k) * 3 + 1));
    for_each_export_line(params, games, format, relabel ? &*relabel : nullptr,
                         [&](const std::string& line) {
                             text.append(line).push_back('\n');
                             return true;
                         });
    return text;
}

std::variant<std::string, RelabelError> build_export(
    const ParamsDto& params, const std::vector<GameMask>& wheel, ExportFormat format,
    const std::optional<std::vector<u8>>& dezenas) {
    if (!dezenas) return format_export(params, wheel, format, std::nullopt);
    auto checked = check_relabel(*dezenas, params.v);
    if (auto* error = std::get_if<RelabelError>(&checked)) return std::move(*error);
    return format_export(params, wheel, format, std::get<std::vector<u8>>(std::move(checked)));
}

std::string preview_export(const ParamsDto& params, const std::vector<GameMask>& wheel,
                           ExportFormat format, u64 lines,
                           const std::optional<std::vector<u8>>& dezenas) {
    // A refused list falls back to plain numbers here instead of returning the error.
    std::optional<std::vector<u8>> relabel;
    if (dezenas) {
        auto checked = check_relabel(*dezenas, params.v);
        if (auto* list = std::get_if<std::vector<u8>>(&checked)) relabel = std::move(*list);
    }
    std::string text;
    u64 shown = 0;
    if (lines == 0) return text;
    for_each_export_line(params, wheel, format, relabel ? &*relabel : nullptr,
                         [&](const std::string& line) {
                             if (shown > 0) text.push_back('\n');
                             text.append(line);
                             // Returning false once `lines` lines are shown stops
                             // for_each_export_line, so no later line is built. With lines=2 and a
                             // DAT header, the header and the first game are shown.
                             return ++shown < lines;
                         });
    return text;
}

// For example, v=60, k=6, t=4, m=6 in Txt gives "V60060406A.TXT".
std::string default_export_name(const ParamsDto& params, ExportFormat format) {
    std::string name = "V";
    append_padded(name, params.v);
    append_padded(name, params.k);
    append_padded(name, params.t);
    append_padded(name, params.m);
    name.append("A.").append(export_format_extension(format));
    return name;
}

}  // namespace korvex
