/*
 * Builds minisign-format public keys and signatures with OpenSSL, so tests can sign release
 * packages with a key made at run time. TestKey's constructor generates an Ed25519 key, a random
 * 8-byte key id and the raw 32-byte public key. public_key and sign lay these out in minisign's
 * text files, then base64-encode each whole file once more. sign signs the data or its BLAKE2b-512
 * digest, then makes a global signature over that signature joined with the trusted comment. Any
 * failing OpenSSL call throws std::runtime_error naming the step.
 */
#include "test_signer.h"

#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace korvex::update::testing {
namespace {

void need_openssl(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("openssl: ") + what);
}

std::string as_text(const u8* data, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(data), n);
}

// Ed25519 signs the message in one pass, so the init gets no digest, and the result must be
// exactly 64 bytes or the call counts as failed.
std::string ed25519_sign(EVP_PKEY* key, std::string_view message) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    need_openssl(ctx && EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) == 1,
                 "sign init");
    std::string sig(64, '\0');
    std::size_t length = sig.size();
    need_openssl(EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &length,
                                reinterpret_cast<const unsigned char*>(message.data()),
                                message.size()) == 1 &&
                     length == 64,
                 "sign");
    return sig;
}

}  // namespace

std::string base64(std::string_view bytes) {
    // Four characters per started 3-byte group, plus one for the NUL that EVP_EncodeBlock writes;
    // e.g. 5 bytes need 4*((5+2)/3)=8 characters in a 9-byte buffer, and resizing to n then drops
    // the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string unbase64(std::string_view text) {
    // Decoded bytes never outnumber the base64 characters, so text.size() is enough room.
    std::string out(text.size(), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    need_openssl(n >= 0, "base64");
    out.resize(static_cast<std::size_t>(n));
    // EVP_DecodeBlock counts the padding as zero bytes.
    for (auto pad = text.rbegin(); pad != text.rend() && *pad == '='; ++pad) out.pop_back();
    return out;
}

TestKey::TestKey() {
    EVP_PKEY* made = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    need_openssl(
        ctx && EVP_PKEY_keygen_init(ctx.get()) == 1 && EVP_PKEY_keygen(ctx.get(), &made) == 1,
        "keygen");
    // Ownership passes to the shared_ptr only once keygen has succeeded, with EVP_PKEY_free as its
    // deleter.
    key.reset(made, &EVP_PKEY_free);
    std::size_t length = raw_public.size();
    need_openssl(EVP_PKEY_get_raw_public_key(made, raw_public.data(), &length) == 1,
                 "raw public key");
    // A random id per key, so signatures from two TestKeys almost surely name different key ids.
    need_openssl(RAND_bytes(id.data(), static_cast<int>(id.size())) == 1, "random");
}

std::string TestKey::public_key() const {
    // minisign's public-key line: the tag "Ed", the 8-byte id and the 32-byte key, base64-encoded
    // under an untrusted comment line.
    std::string key_line =
        "Ed" + as_text(id.data(), id.size()) + as_text(raw_public.data(), raw_public.size());
    std::string file =
        "untrusted comment: minisign public key 0123456789ABCDEF\n" + base64(key_line) + "\n";
    return base64(file);
}

std::string TestKey::sign(std::string_view data, std::string_view trusted_comment,
                          bool prehashed) const {
    std::string signed_data(data);
    // With prehashed set, the signed bytes are the 64-byte BLAKE2b-512 digest and the line is
    // tagged "ED"; otherwise the raw data is signed and tagged "Ed".
    if (prehashed) {
        unsigned char digest[64];
        unsigned int length = 0;
        need_openssl(
            EVP_Digest(data.data(), data.size(), digest, &length, EVP_blake2b512(), nullptr) == 1,
            "blake2b");
        signed_data = as_text(digest, length);
    }
    std::string signature = ed25519_sign(key.get(), signed_data);
    // The global signature covers the data signature followed by the trusted comment, so changing
    // either one invalidates it.
    std::string global = ed25519_sign(key.get(), signature + std::string(trusted_comment));
    std::string sig_line = (prehashed ? "ED" : "Ed") + as_text(id.data(), id.size()) + signature;
    std::string file = "untrusted comment: signature from minisign secret key\n" +
                       base64(sig_line) + "\ntrusted comment: " + std::string(trusted_comment) +
                       "\n" + base64(global) + "\n";
    return base64(file);
}

// Reinterprets the bytes as chars and forwards them, so both overloads give identical output for
// the same bytes.
std::string TestKey::sign(std::span<const unsigned char> data, std::string_view trusted_comment,
                          bool prehashed) const {
    return sign(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                trusted_comment, prehashed);
}

std::string release_comment(std::string_view version, std::string_view target,
                            std::string_view arch) {
    // Version, target and arch are written into the comment, so a signature made for one release's
    // comment does not match another's.
    return "timestamp:1741165650\tfile:korvex\tversion:" + std::string(version) +
           " target:" + std::string(target) + " arch:" + std::string(arch);
}

}  // namespace korvex::update::testing
