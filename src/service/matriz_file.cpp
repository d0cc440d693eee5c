#include "service/matriz_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <unordered_set>

#include "platform/os_error.h"

namespace korvex {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kByteOrderMark = 0xFEFF;

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

bool is_separator(char32_t c) {
    return is_white_space(c) || c == U',' || c == U';' || c == U'|' || c == U'-';
}

void split_tokens_into(std::u32string_view clean_line, std::vector<std::u32string_view>& tokens) {
    tokens.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i <= clean_line.size(); ++i) {
        if (i == clean_line.size() || is_separator(clean_line[i])) {
            if (i > start) tokens.push_back(clean_line.substr(start, i - start));
            start = i + 1;
        }
    }
}

bool is_ascii_digit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// UTF-8 to code points; each maximal ill-formed subpart becomes one U+FFFD, the way
// the usual lossy decoders do it, so quoted lines look the same as in other tools.
void decode_utf8(std::string_view bytes, std::u32string& out) {
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b0 = p[i];
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        std::size_t need = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t cp = 0;
        if (in_range(b0, 0xC2, 0xDF)) {
            need = 1;
            cp = b0 & 0x1F;
        } else if (in_range(b0, 0xE0, 0xEF)) {
            need = 2;
            cp = b0 & 0x0F;
            if (b0 == 0xE0) low = 0xA0;
            if (b0 == 0xED) high = 0x9F;
        } else if (in_range(b0, 0xF0, 0xF4)) {
            need = 3;
            cp = b0 & 0x07;
            if (b0 == 0xF0) low = 0x90;
            if (b0 == 0xF4) high = 0x8F;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (std::size_t taken = 0; taken < need; ++taken, ++j) {
            // Only the second byte has a narrowed range.
            const unsigned char lo = taken == 0 ? low : 0x80;
            const unsigned char hi = taken == 0 ? high : 0xBF;
            if (j >= n || !in_range(p[j], lo, hi)) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[j] & 0x3F);
        }
        if (ok) {
            out.push_back(cp);
        } else {
            out.push_back(kReplacement);
        }
        i = j;
    }
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string to_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) append_utf8(out, c);
    return out;
}

std::u32string_view trim_white_space(std::u32string_view text) {
    while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
    return text;
}

std::u32string_view clean_line(std::u32string_view line) {
    while (!line.empty() && line.front() == kByteOrderMark) line.remove_prefix(1);
    return trim_white_space(line);
}

bool is_comment(std::u32string_view clean) {
    return clean.starts_with(U";") || clean.starts_with(U"#") || clean.starts_with(U"//");
}

std::optional<ParamsDto> header_in_comment(std::u32string_view clean) {
    const auto open = clean.find(U"C(");
    if (open == std::u32string_view::npos) return std::nullopt;
    const auto close = clean.find(U')', open + 2);
    if (close == std::u32string_view::npos) return std::nullopt;
    const auto numbers = parse_header_numbers(clean.substr(open + 2, close - open - 2));
    if (!numbers || numbers->size() != 4) return std::nullopt;
    return ParamsDto{(*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]};
}

// Decimal value of an all-digit token; nothing when it does not fit 32 bits.
std::optional<u32> digits_value(std::u32string_view digits) {
    u64 value = 0;
    for (char32_t c : digits) {
        value = value * 10 + (c - U'0');
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<u32>(value);
}

std::string two_digits(u32 value) {
    std::string text = std::to_string(value);
    return value < 10 ? "0" + text : text;
}

std::string line_prefix(u64 line_number) {
    return "Linha " + std::to_string(line_number) + ": ";
}

std::string open_failure(const std::string& detail) {
    return "Não deu para abrir o arquivo: " + detail;
}

std::string size_message(u64 line_number, std::size_t count, u32 k) {
    return line_prefix(line_number) + "o jogo tem " + std::to_string(count) +
           " dezenas, e os anteriores têm " + std::to_string(k) + ".";
}

// Reads the whole of a regular file. Opening without blocking and checking the kind
// first keeps a FIFO, a terminal or /dev/zero from hanging or flooding the reader.
std::variant<std::string, std::string> read_regular_file(const std::string& path) {
    using Result = std::variant<std::string, std::string>;
    const auto failure = [](std::string text) { return Result(std::in_place_index<1>, text); };
    const auto os_failure = [&](int code) { return failure(open_failure(os_error_text(code))); };
    const auto kind_failure = [&](const struct stat& st) {
        if (S_ISDIR(st.st_mode)) return os_failure(EISDIR);
        return failure(open_failure("não é um arquivo comum."));
    };
    const std::string too_big =
        open_failure("o arquivo passa de 256 MB, grande demais para uma matriz.");

    // The system would stop at the first NUL and read some other file.
    if (path.find('\0') != std::string::npos) {
        return failure(open_failure("o caminho contém um caractere nulo."));
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return os_failure(errno);
    if (!S_ISREG(st.st_mode)) return kind_failure(st);

    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return os_failure(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The path may have been replaced between stat and open.
    if (::fstat(fd, &st) != 0) return os_failure(errno);
    if (!S_ISREG(st.st_mode)) return kind_failure(st);
    if (static_cast<u64>(st.st_size) > kMatrizMaxBytes) return failure(too_big);

    std::string bytes;
    try {
        // One byte beyond the size seen, to notice a file that grew meanwhile.
        bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    } catch (const std::bad_alloc&) {
        return os_failure(ENOMEM);
    }
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > kMatrizMaxBytes) return failure(too_big);
            try {
                bytes.resize(std::min<std::size_t>(used * 2, kMatrizMaxBytes + 1));
            } catch (const std::bad_alloc&) {
                return os_failure(ENOMEM);
            }
        }
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return Result(std::in_place_index<0>, std::move(bytes));
}

}  // namespace

std::vector<std::u32string_view> split_dezena_tokens(std::u32string_view clean_line) {
    std::vector<std::u32string_view> tokens;
    split_tokens_into(clean_line, tokens);
    return tokens;
}

std::optional<std::vector<u32>> parse_header_numbers(std::u32string_view inner) {
    std::vector<u32> numbers;
    for (;;) {
        const auto comma = inner.find(U',');
        std::u32string_view piece = trim_white_space(inner.substr(0, comma));
        if (piece.starts_with(U"+")) piece.remove_prefix(1);
        if (piece.empty()) return std::nullopt;
        for (char32_t c : piece) {
            if (!is_ascii_digit(c)) return std::nullopt;
        }
        const auto value = digits_value(piece);
        if (!value) return std::nullopt;
        numbers.push_back(*value);
        if (comma == std::u32string_view::npos) return numbers;
        inner.remove_prefix(comma + 1);
    }
}

MatrizRead parse_matriz_bytes(std::string_view bytes) {
    MatrizFile file;
    std::unordered_set<GameMask> seen;
    // Sized for one game per line up front (within reason: a file of short repeated lines
    // would otherwise reserve far more than it ever fills), to spare the rehashing.
    const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    seen.reserve(std::min<std::size_t>(lines + 1, std::size_t{1} << 21));
    std::u32string line;
    std::vector<std::u32string_view> tokens;  // reused line after line
    u64 line_number = 0;

    std::size_t pos = 0;
    while (pos < bytes.size()) {
        auto end = bytes.find('\n', pos);
        std::string_view raw =
            bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end != std::string_view::npos && raw.ends_with('\r')) raw.remove_suffix(1);
        ++line_number;

        decode_utf8(raw, line);
        const std::u32string_view clean = clean_line(line);
        if (clean.empty()) continue;
        if (is_comment(clean)) {
            if (!file.cabecalho) file.cabecalho = header_in_comment(clean);
            continue;
        }

        const bool have_game = file.k != 0;
        split_tokens_into(clean, tokens);
        // Every token is looked at before any is read as a number, so a line such as
        // "01 02 x 99" is text rather than an out-of-range number.
        bool all_digits = true;
        for (const auto token : tokens) {
            for (char32_t c : token) all_digits = all_digits && is_ascii_digit(c);
        }
        if (!all_digits || tokens.empty()) {
            if (!have_game) continue;  // a title, a column heading or a rule line
            if (tokens.empty()) return size_message(line_number, 0, file.k);
            return line_prefix(line_number) + "\"" + to_utf8(clean.substr(0, 40)) +
                   "\" não é um jogo. Use só dezenas separadas por espaço, vírgula ou ponto e "
                   "vírgula.";
        }

        GameMask game = 0;
        for (const auto token : tokens) {
            const auto value = digits_value(token);
            if (!value || *value < 1 || *value > 64) {
                return line_prefix(line_number) + "a dezena " + to_utf8(token) +
                       " está fora de 01 a 64.";
            }
            const GameMask bit = GameMask{1} << (*value - 1);
            if (game & bit) {
                return line_prefix(line_number) + "a dezena " + two_digits(*value) +
                       " aparece duas vezes no mesmo jogo.";
            }
            game |= bit;
            file.maior = std::max(file.maior, *value);
        }
        if (!have_game) {
            file.k = static_cast<u32>(tokens.size());
        } else if (tokens.size() != file.k) {
            return size_message(line_number, tokens.size(), file.k);
        }
        if (seen.insert(game).second) {
            file.jogos.push_back(game);
        } else {
            ++file.repetidos;
        }
    }
    if (file.jogos.empty()) return std::string("O arquivo não tem nenhum jogo.");
    return file;
}

MatrizRead parse_matriz_file(const std::string& path) {
    auto read = read_regular_file(path);
    if (read.index() == 1) return std::get<1>(std::move(read));
    return parse_matriz_bytes(std::get<0>(read));
}

}  // namespace korvex
