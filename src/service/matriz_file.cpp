#include "service/matriz_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>

#include "platform/os_error.h"
#include "service/count_text.h"
#include "service/dezena_text.h"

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

// One code point of UTF-8 at p[i] (i < n) and the position after it; each maximal ill-formed
// subpart becomes one U+FFFD, the way the usual lossy decoders do it, so quoted lines look
// the same as in other tools.
std::pair<char32_t, std::size_t> next_code_point(const unsigned char* p, std::size_t n,
                                                 std::size_t i) {
    const unsigned char b0 = p[i];
    if (b0 < 0x80) return {b0, i + 1};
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
        return {kReplacement, i + 1};
    }
    std::size_t j = i + 1;
    for (std::size_t taken = 0; taken < need; ++taken, ++j) {
        // Only the second byte has a narrowed range.
        const unsigned char lo = taken == 0 ? low : 0x80;
        const unsigned char hi = taken == 0 ? high : 0xBF;
        if (j >= n || !in_range(p[j], lo, hi)) return {kReplacement, j};
        cp = (cp << 6) | (p[j] & 0x3F);
    }
    return {cp, j};
}

// Walks the code points of UTF-8 bytes without decoding them into a copy: a line may be
// as long as the whole file.
struct CodePoints {
    const unsigned char* p;
    std::size_t n;
    explicit CodePoints(std::string_view bytes)
        : p(reinterpret_cast<const unsigned char*>(bytes.data())), n(bytes.size()) {}
    // Calls f(code point, start, end) for each, in order, until f answers false.
    template <class F>
    void each(F f) const {
        for (std::size_t i = 0; i < n;) {
            const auto [cp, next] = next_code_point(p, n, i);
            if (!f(cp, i, next)) return;
            i = next;
        }
    }
};

void decode_utf8(std::string_view bytes, std::u32string& out) {
    out.clear();
    CodePoints(bytes).each([&](char32_t cp, std::size_t, std::size_t) {
        out.push_back(cp);
        return true;
    });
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

std::u32string_view trim_white_space(std::u32string_view text) {
    while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
    return text;
}

// Looks at a reading's cancel flag once per kMatrizCancelLookWork units of work.
class CancelLook {
public:
    explicit CancelLook(const std::atomic<bool>* flag) : flag_(flag) {}
    // Counts `work` units and answers whether the flag has been seen set. Called for every
    // character: all but one call in millions take the first return.
    bool cancelled(std::size_t work) {
        done_ += work;
        if (done_ < next_) return false;
        if (seen_) return true;
        if (!flag_) {
            next_ = std::numeric_limits<std::size_t>::max();
            return false;
        }
        seen_ = flag_->load(std::memory_order_relaxed);
        next_ = seen_ ? 0 : done_ + kMatrizCancelLookWork;
        return seen_;
    }
    bool seen() const { return seen_; }

private:
    const std::atomic<bool>* flag_;
    std::size_t done_ = 0;
    std::size_t next_ = kMatrizCancelLookWork;
    bool seen_ = false;
};

// The clean line of a raw line, as bytes: the byte order marks at its very start removed,
// then Unicode white space trimmed at both ends. Cut short (and of no use) once `look`
// has seen a cancel.
std::string_view clean_line(std::string_view line, CancelLook& look, bool long_line) {
    while (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    std::size_t first = line.size(), last = 0;
    CodePoints(line).each([&](char32_t cp, std::size_t from, std::size_t to) {
        if (long_line && look.cancelled(1)) return false;
        if (is_white_space(cp)) return true;
        first = std::min(first, from);
        last = to;
        return true;
    });
    return first < last ? line.substr(first, last - first) : std::string_view();
}

bool is_comment(std::string_view clean) {
    return clean.starts_with(";") || clean.starts_with("#") || clean.starts_with("//");
}

// "C(" and ")" are ASCII, which never occurs inside a multi-byte UTF-8 sequence: they are
// found in the bytes; only the text between them is decoded.
std::optional<ParamsDto> header_in_comment(std::string_view clean) {
    const auto open = clean.find("C(");
    if (open == std::string_view::npos) return std::nullopt;
    const auto close = clean.find(')', open + 2);
    if (close == std::string_view::npos) return std::nullopt;
    std::u32string inner;
    decode_utf8(clean.substr(open + 2, close - open - 2), inner);
    const auto numbers = parse_header_numbers(inner);
    if (!numbers || numbers->size() != 4) return std::nullopt;
    return ParamsDto{(*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]};
}

// The first `count` characters of UTF-8 bytes, invalid sequences shown as U+FFFD.
std::string first_characters(std::string_view bytes, std::size_t count) {
    std::string out;
    CodePoints(bytes).each([&](char32_t cp, std::size_t, std::size_t) {
        if (count == 0) return false;
        --count;
        append_utf8(out, cp);
        return true;
    });
    return out;
}

// The distinct games seen so far: open addressing over the masks themselves (a game is
// never 0, which marks a free slot), 8 bytes a slot, kept at most half full.
class GameSet {
public:
    // True when the game was not there yet.
    bool insert(GameMask game) {
        if ((used + 1) * 2 > slots.size()) grow();
        if (place(slots, game)) {
            ++used;
            return true;
        }
        return false;
    }

private:
    // The finaliser of SplitMix64: games that differ in a few low numbers land far apart.
    static std::size_t slot_of(GameMask game, std::size_t mask) {
        u64 z = game;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<std::size_t>(z ^ (z >> 31)) & mask;
    }
    static bool place(std::vector<GameMask>& table, GameMask game) {
        const std::size_t mask = table.size() - 1;
        for (std::size_t i = slot_of(game, mask);; i = (i + 1) & mask) {
            if (table[i] == game) return false;
            if (table[i] == 0) {
                table[i] = game;
                return true;
            }
        }
    }
    void grow() {
        std::vector<GameMask> bigger(std::max<std::size_t>(64, slots.size() * 2), 0);
        for (GameMask game : slots) {
            if (game != 0) place(bigger, game);
        }
        slots.swap(bigger);
    }
    std::vector<GameMask> slots;
    std::size_t used = 0;
};

// Decimal value of an all-digit token; nothing when it does not fit 32 bits.
template <class Text>
std::optional<u32> digits_value(Text digits) {
    u64 value = 0;
    for (auto c : digits) {
        value = value * 10 + static_cast<u64>(c - '0');
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<u32>(value);
}

// A token as written, cut like a quoted line: a runaway number must not make a message
// the size of the file. Tokens here are ASCII digits, so bytes are characters.
std::string quoted_token(std::string_view token) {
    constexpr std::size_t kShown = 40;
    if (token.size() <= kShown) return std::string(token);
    return std::string(token.substr(0, kShown)) + "…";
}

std::string line_prefix(u64 line_number) {
    return "Linha " + std::to_string(line_number) + ": ";
}

std::string open_failure(const std::string& detail) {
    return "Não deu para abrir o arquivo: " + detail;
}

std::string size_message(u64 line_number, std::size_t count, u32 k) {
    return line_prefix(line_number) + "o jogo tem " + count_text(count, "dezena", "dezenas") +
           ", e os anteriores têm " + std::to_string(k) + ".";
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

MatrizRead parse_matriz_bytes(std::string_view bytes, const std::atomic<bool>* cancel) {
    // Lines are judged as they come, on the file's own bytes: nothing but the games found
    // grows with the file, whatever the length of a line or the number of its tokens.
    MatrizFile file;
    GameSet seen;
    u64 line_number = 0;

    CancelLook look(cancel);
    const auto cancelled = [] { return std::string(kMatrizReadCancelledText); };
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        auto end = bytes.find('\n', pos);
        std::string_view raw =
            bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end != std::string_view::npos && raw.ends_with('\r')) raw.remove_suffix(1);
        ++line_number;
        // A line counts its bytes; one longer than a look's worth also counts each character
        // of each walk over it, so the look comes inside it as well.
        if (look.cancelled(raw.size() + 1)) return cancelled();
        const bool long_line = raw.size() >= kMatrizCancelLookWork;

        const std::string_view clean = clean_line(raw, look, long_line);
        if (look.seen()) return cancelled();
        if (clean.empty()) continue;
        if (is_comment(clean)) {
            if (!file.cabecalho) file.cabecalho = header_in_comment(clean);
            continue;
        }

        // Every token is looked at before any is read as a number, so a line such as
        // "01 02 x 99" is text rather than an out-of-range number.
        const bool have_game = file.k != 0;
        bool all_digits = true;
        u64 count = 0;
        bool in_token = false;
        CodePoints(clean).each([&](char32_t cp, std::size_t, std::size_t) {
            if (long_line && look.cancelled(1)) return false;
            if (is_separator(cp)) {
                in_token = false;
                return true;
            }
            if (!in_token) ++count;
            in_token = true;
            all_digits = is_ascii_digit(cp);
            return all_digits;
        });
        if (look.seen()) return cancelled();
        if (!all_digits || count == 0) {
            if (!have_game) continue;  // a title, a column heading or a rule line
            if (count == 0) return size_message(line_number, 0, file.k);
            return line_prefix(line_number) + "\"" + first_characters(clean, 40) +
                   "\" não é um jogo. Use só dezenas separadas por espaço, vírgula ou ponto e "
                   "vírgula.";
        }

        // Every character is now a digit or a separator: the tokens are runs of digits.
        GameMask game = 0;
        std::optional<std::string> refusal;
        std::size_t token_start = 0;
        in_token = false;
        auto end_token = [&](std::size_t token_end) {
            const std::string_view token = clean.substr(token_start, token_end - token_start);
            const auto value = digits_value(token);
            if (!value || *value < 1 || *value > 64) {
                refusal = line_prefix(line_number) + "a dezena " + quoted_token(token) +
                          " está fora de 01 a 64.";
                return false;
            }
            const GameMask bit = GameMask{1} << (*value - 1);
            if (game & bit) {
                refusal = line_prefix(line_number) + "a dezena " + two_digits(*value) +
                          " aparece duas vezes no mesmo jogo.";
                return false;
            }
            game |= bit;
            file.maior = std::max(file.maior, *value);
            return true;
        };
        CodePoints(clean).each([&](char32_t cp, std::size_t from, std::size_t) {
            if (long_line && look.cancelled(1)) return false;
            if (!is_separator(cp)) {
                if (!in_token) token_start = from;
                in_token = true;
                return true;
            }
            if (in_token && !end_token(from)) return false;
            in_token = false;
            return true;
        });
        if (look.seen()) return cancelled();
        if (!refusal && in_token) end_token(clean.size());
        if (refusal) return *std::move(refusal);

        if (!have_game) {
            file.k = static_cast<u32>(count);
        } else if (count != file.k) {
            return size_message(line_number, static_cast<std::size_t>(count), file.k);
        }
        if (seen.insert(game)) {
            file.jogos.push_back(game);
        } else {
            ++file.repetidos;
        }
    }
    if (file.jogos.empty()) return std::string("O arquivo não tem nenhum jogo.");
    return file;
}

MatrizRead parse_matriz_file(const std::string& path, const std::atomic<bool>* cancel) {
    auto read = read_regular_file(path);
    if (read.index() == 1) return std::get<1>(std::move(read));
    return parse_matriz_bytes(std::get<0>(read), cancel);
}

}  // namespace korvex
