/*
 * Verifies a downloaded package against a minisign signature with OpenSSL. The public key and the
 * signature both arrive as Base64 of a whole file, which is decoded, split into lines, and each
 * line either checked for its comment prefix or decoded again into fixed-size binary fields.
 * verify_package parses the key and checks that its key id matches the signature's. It then
 * verifies the signature over the package's BLAKE2b-512 digest, and the global signature over that
 * signature plus the trusted comment. Only after both pass does it trust the comment's fields to
 * name the expected release. Every refusal is a thrown Failure.
 */
#include "update/minisign.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "update/failure.h"
#include "update/server_text.h"

namespace korvex::update {
namespace {

using Bytes = std::vector<u8>;

// The first and third lines must start with these prefixes; the text after kTrusted is exactly
// what the global signature covers.
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// Standard Base64 with padding; nothing for any other text.
std::optional<Bytes> base64_decode(std::string_view text) {
    // Maps a Base64 character to its 6-bit value, and anything outside the alphabet, '=' included,
    // to -1.
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    // Padded Base64 always comes in whole 4-character groups; an empty text decodes to no bytes.
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pad = 0;
        // Padding is honoured only in the last group, so an '=' anywhere else reaches value() and
        // refuses the text. For "A=B=", position 3 gives pad 1, and the '=' at position 1 then
        // returns -1.
        if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
        u32 group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            // Padded positions contribute zero bits; each group packs four 6-bit values into 24
            // bits, high to low.
            int v = j >= 4 - static_cast<std::size_t>(pad) ? 0 : value(text[i + j]);
            if (v < 0) return std::nullopt;
            group = group << 6 | static_cast<u32>(v);
        }
        // Each '=' drops one byte from the end, so "TQ==" (19 and 16, pad 2) yields only the byte
        // 77.
        out.push_back(static_cast<u8>(group >> 16));
        if (pad < 2) out.push_back(static_cast<u8>(group >> 8));
        if (pad < 1) out.push_back(static_cast<u8>(group));
    }
    return out;
}

// Strips blanks and line ends at both edges, so a trailing newline or pasted spaces around the
// file's Base64 do not break the length check.
std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// The lines of a decoded file, without their line ends.
std::vector<std::string> lines_of(const Bytes& file) {
    std::vector<std::string> lines;
    std::string_view rest(reinterpret_cast<const char*>(file.data()), file.size());
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        // Accepts CRLF line ends as well as LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        // A final line without a line feed is kept, and a trailing "\n" adds no empty last line,
        // so "a\nb\n" gives two lines.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return lines;
}

// Deleters let unique_ptr free the OpenSSL objects on every path, including a thrown Failure.
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

using Verifier = std::unique_ptr<EVP_PKEY, PkeyFree>;

// OpenSSL answers null here when no provider offers Ed25519 (a trimmed configuration), not
// only when memory runs out: either way the package cannot be verified, which refuses the
// update instead of stopping the program.
Verifier ed25519_key(const PublicKey& key) {
    Verifier pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
    if (!pkey)
        throw Failure(
            "não foi possível verificar a assinatura da atualização: Ed25519 indisponível no "
            "OpenSSL");
    return pkey;
}

// Always reads 64 signature bytes, so callers must point at that many. With no digest given,
// Ed25519 signs the message whole; a failed setup or a mismatch both answer false.
bool ed25519_verify(const Verifier& pkey, const u8* signature, const u8* message,
                    std::size_t length) {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx) throw std::bad_alloc();
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), signature, 64, message, length) == 1;
}

// Throws unless OpenSSL reports exactly 64 bytes written.
Bytes blake2b512(std::span<const unsigned char> data) {
    Bytes digest(64);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_blake2b512(), nullptr) !=
            1 ||
        length != digest.size())
        throw Failure("não foi possível calcular o resumo da atualização");
    return digest;
}

// Whether a trusted comment names `wanted` under `name`, with no field of that name saying
// otherwise: its "key:value" fields are separated by blanks or tabs.
bool names_field(std::string_view comment, std::string_view name, const std::string& wanted) {
    // A field must appear at least once, and every occurrence must equal wanted. "version:1
    // version:2" fails for "1". Doubled blanks make empty fields, which have no colon and are
    // skipped. The value is everything after the first colon, so "file:a:b" has value "a:b".
    bool seen = false;
    while (!comment.empty()) {
        auto end = comment.find_first_of(" \t");
        auto field = comment.substr(0, end);
        comment = end == std::string_view::npos ? std::string_view() : comment.substr(end + 1);
        auto colon = field.find(':');
        if (colon == std::string_view::npos || field.substr(0, colon) != name) continue;
        if (field.substr(colon + 1) != wanted) return false;
        seen = true;
    }
    return seen;
}

}  // namespace

PublicKey parse_public_key(std::string_view base64_file) {
    const Failure bad("a chave pública de atualização é inválida");
    auto file = base64_decode(trim(base64_file));
    if (!file) throw bad;
    auto lines = lines_of(*file);
    // Exactly two lines: the untrusted comment and the key line.
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) throw bad;
    auto key_line = base64_decode(lines[1]);
    // 42 bytes = 2 for the algorithm label, 8 for the key id, 32 for the Ed25519 key.
    if (!key_line || key_line->size() != 42 || (*key_line)[0] != 'E' || (*key_line)[1] != 'd')
        throw bad;
    PublicKey key;
    std::copy_n(key_line->begin() + 2, 8, key.key_id.begin());
    std::copy_n(key_line->begin() + 10, 32, key.key.begin());
    return key;
}

void verify_package(std::span<const unsigned char> package, std::string_view signature_base64,
                    std::string_view public_key_base64, const Release& release) {
    // The key is parsed first, so a broken key reports as such before any signature error.
    PublicKey key = parse_public_key(public_key_base64);
    Verifier verifier = ed25519_key(key);

    const Failure unreadable("a assinatura da atualização é ilegível");
    auto file = base64_decode(trim(signature_base64));
    if (!file) throw unreadable;
    auto lines = lines_of(*file);
    // Four lines: untrusted comment, signature line, trusted comment, global signature.
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        throw unreadable;
    auto sig_line = base64_decode(lines[1]);
    auto global = base64_decode(lines[3]);
    // 74 bytes = 2 for the label, 8 for the key id, 64 for the signature.
    if (!sig_line || sig_line->size() != 74 || !global || global->size() != 64) throw unreadable;
    std::string_view algorithm(reinterpret_cast<const char*>(sig_line->data()), 2);
    if (algorithm == "Ed")
        throw Failure("a assinatura da atualização não é do tipo aceito (pré-resumida, \"ED\")");
    if (algorithm != "ED") throw unreadable;

    // Bytes 2 to 9 of the signature line carry the signing key's id.
    if (!std::equal(key.key_id.begin(), key.key_id.end(), sig_line->begin() + 2))
        throw Failure("a atualização foi assinada por outra chave");
    const u8* signature = sig_line->data() + 10;

    // In the prehashed form the signature covers the 64-byte digest, not the package bytes.
    Bytes digest = blake2b512(package);
    if (!ed25519_verify(verifier, signature, digest.data(), digest.size()))
        throw Failure("a assinatura da atualização não confere");

    // The trusted comment is bound to the signature by the global signature.
    std::string_view comment = std::string_view(lines[2]).substr(kTrusted.size());
    // The global signature's message is the 64 signature bytes followed by the comment text
    // exactly as it appears after its prefix.
    Bytes signed_comment(signature, signature + 64);
    signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
    if (!ed25519_verify(verifier, global->data(), signed_comment.data(), signed_comment.size()))
        throw Failure("a assinatura da atualização não confere");
    // The fields are read only after the global signature verified, so they are bound to this
    // signature.
    if (!names_field(comment, "version", release.version) ||
        !names_field(comment, "target", release.target) ||
        !names_field(comment, "arch", release.arch))
        throw Failure("a assinatura não é da versão " + shown_from_server(release.version) +
                      " para " + release.target + " " + release.arch);
    if (!names_field(comment, "file", release.file))
        throw Failure("a assinatura não é do programa " + release.file +
                      " (é de outro arquivo da versão)");
}

}  // namespace korvex::update
