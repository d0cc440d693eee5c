// Release signatures: the package bytes, the key and the release named in the signed
// comment must all match.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>

#include "test_signer.h"
#include "update/failure.h"
#include "update/minisign.h"
#include "update/settings.h"

namespace korvex::update {
namespace {

using testing::release_comment;
using testing::TestKey;

// Returns the message of the Failure that verify_package throws, or "" when the package passes, so
// comparing with "" asserts acceptance. Exceptions of any other type are not caught and fail the
// test. The span views the string's bytes as unsigned char without copying them.
std::string failure_of(const std::string& package, const std::string& signature,
                       const std::string& key, const Release& release) {
    try {
        verify_package(
            std::span(reinterpret_cast<const unsigned char*>(package.data()), package.size()),
            signature, key, release);
    } catch (const Failure& f) {
        return f.what();
    }
    return "";
}

// Each test gets a fresh TestKey. The package is 100003 bytes ending in "fim", so a tampered copy
// can change only its last byte. The release gives the version, target, arch and program name that
// the signed comment must name.
struct Minisign : ::testing::Test {
    TestKey key;
    std::string package = std::string(100000, 'k') + "fim";
    Release release{"1.4.0", "linux", "x86_64", "korvex"};
};

// The signature file with its signature line (algorithm, key id, signature) or its global
// signature line rewritten.
std::string edited(const std::string& signature, int line_index,
                   const std::function<void(std::string&)>& edit) {
    std::string file = testing::unbase64(signature);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < file.size();) {
        auto end = file.find('\n', at);
        lines.push_back(file.substr(at, end - at));
        at = end + 1;
    }
    // Only the chosen line is decoded, so the edit works on raw bytes. It is then re-encoded, and
    // every line is rejoined with a trailing '\n'. The result is wrapped in base64 again, the same
    // form key.sign returns.
    std::string bytes = testing::unbase64(lines.at(static_cast<std::size_t>(line_index)));
    edit(bytes);
    lines[static_cast<std::size_t>(line_index)] = testing::base64(bytes);
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return testing::base64(out);
}

// The default signature is prehashed and is accepted. Passing false yields a legacy signature,
// which is refused even though its bytes, key and comment are all valid.
TEST_F(Minisign, AcceptsOnlyPrehashedSignatures) {
    EXPECT_EQ(
        failure_of(package, key.sign(package, release_comment("1.4.0")), key.public_key(), release),
        "");
    EXPECT_EQ(failure_of(package, key.sign(package, release_comment("1.4.0"), false),
                         key.public_key(), release),
              "a assinatura da atualização não é do tipo aceito (pré-resumida, \"ED\")");
}

// Setting byte 1 to 'd' turns the prehashed label "ED" into the legacy "Ed". The 64 digest bytes,
// presented as the package, are exactly what the prehashed signature signed. Only the check on the
// algorithm label stops it.
TEST_F(Minisign, ARelabelledSignatureCannotPassTheDigestOffAsThePackage) {
    // The label is covered by no signature: a published prehashed signature relabelled as
    // legacy verifies against the package's 64-byte BLAKE2b digest.
    unsigned char digest[64];
    // EVP_Digest writes the digest size here: 64 bytes for BLAKE2b-512.
    unsigned int length = 0;
    ASSERT_EQ(
        EVP_Digest(package.data(), package.size(), digest, &length, EVP_blake2b512(), nullptr), 1);
    std::string relabelled = edited(key.sign(package, release_comment("1.4.0")), 1,
                                    [](std::string& line) { line[1] = 'd'; });
    EXPECT_EQ(failure_of(std::string(reinterpret_cast<char*>(digest), length), relabelled,
                         key.public_key(), release),
              "a assinatura da atualização não é do tipo aceito (pré-resumida, \"ED\")");
}

// same_id copies the right key id, so it passes the key-id check. The expected result is "não
// confere" rather than "outra chave", which shows that only the Ed25519 check catches this key.
TEST_F(Minisign, RefusesWhatDoesNotMatch) {
    TestKey other;
    TestKey same_id;  // a different key that claims the right key id
    same_id.id = key.id;

    std::string good = key.sign(package, release_comment("1.4.0"));
    // Builds a comment that names the right version, target and arch but lets the test choose the
    // file: field. The cases expect only the file named exactly "korvex" to be accepted.
    auto file_comment = [](const std::string& file) {
        return "timestamp:1741165650\tfile:" + file + "\tversion:1.4.0 target:linux arch:x86_64";
    };

    struct Case {
        const char* name;
        std::string package;
        std::string signature;
        std::string want;
    };
    // Same length as the package, with only the final 'm' changed to 'M'.
    const std::string tampered = package.substr(0, package.size() - 1) + "M";
    const Case cases[] = {
        {"tampered package", tampered, good, "a assinatura da atualização não confere"},
        {"another key", package, other.sign(package, release_comment("1.4.0")),
         "a atualização foi assinada por outra chave"},
        {"another key with this key's id", package, same_id.sign(package, release_comment("1.4.0")),
         "a assinatura da atualização não confere"},
        {"older release", package, key.sign(package, release_comment("1.2.0")),
         "a assinatura não é da versão 1.4.0 para linux x86_64"},
        {"other target", package, key.sign(package, release_comment("1.4.0", "windows")),
         "a assinatura não é da versão 1.4.0 para linux x86_64"},
        {"other arch", package, key.sign(package, release_comment("1.4.0", "linux", "aarch64")),
         "a assinatura não é da versão 1.4.0 para linux x86_64"},
        {"release not named", package, key.sign(package, "timestamp:1 file:korvex"),
         "a assinatura não é da versão 1.4.0 para linux x86_64"},
        {"version named twice", package,
         key.sign(package, release_comment("1.4.0") + " version:1.2.0"),
         "a assinatura não é da versão 1.4.0 para linux x86_64"},
        {"another file of the release", package, key.sign(package, file_comment("korvex.sym")),
         "a assinatura não é do programa korvex (é de outro arquivo da versão)"},
        {"file not named", package,
         key.sign(package, "timestamp:1 version:1.4.0 target:linux arch:x86_64"),
         "a assinatura não é do programa korvex (é de outro arquivo da versão)"},
        {"file named twice", package,
         key.sign(package, file_comment("korvex") + " file:korvex.tar.gz"),
         "a assinatura não é do programa korvex (é de outro arquivo da versão)"},
        {"unknown algorithm", package, edited(good, 1, [](std::string& line) { line[0] = 'X'; }),
         "a assinatura da atualização é ilegível"},
        {"signature line one byte long", package,
         edited(good, 1, [](std::string& line) { line += 'x'; }),
         "a assinatura da atualização é ilegível"},
        {"signature line one byte short", package,
         edited(good, 1, [](std::string& line) { line.pop_back(); }),
         "a assinatura da atualização é ilegível"},
        {"global signature one byte long", package,
         edited(good, 3, [](std::string& line) { line += 'x'; }),
         "a assinatura da atualização é ilegível"},
        {"not base64", package, "!!!!", "a assinatura da atualização é ilegível"},
        {"not a signature file", package, testing::base64("untrusted comment: x\n"),
         "a assinatura da atualização é ilegível"},
    };
    // Every case is checked against the fixture's key and release, and c.name labels a failing
    // case.
    for (const Case& c : cases)
        EXPECT_EQ(failure_of(c.package, c.signature, key.public_key(), release), c.want) << c.name;
}

// The trusted comment is covered by the global signature. Editing it gives "não confere", not the
// wrong-version message, so the global signature is checked before the release named in the
// comment.
TEST_F(Minisign, TrustedCommentCannotBeEditedAfterSigning) {
    // A signature of 1.2.0 whose comment is rewritten to name 1.4.0 without the secret key.
    std::string file = testing::unbase64(key.sign(package, release_comment("1.2.0")));
    auto at = file.find("version:1.2.0");
    ASSERT_NE(at, std::string::npos);
    // "version:1.2.0" is 13 characters, and its replacement has the same length, so the rest of
    // the file keeps its layout.
    file.replace(at, 13, "version:1.4.0");
    EXPECT_EQ(failure_of(package, testing::base64(file), key.public_key(), release),
              "a assinatura da atualização não confere");
}

// The signature is made before the provider is disabled, so signing still has Ed25519 available.
TEST_F(Minisign, NoEd25519ProviderIsAVerificationFailure) {
    std::string signature = key.sign(package, release_comment("1.4.0"));
    // No provider matches this property: as in an OpenSSL configured without Ed25519.
    ASSERT_EQ(EVP_set_default_properties(nullptr, "provider=korvex-none"), 1);
    std::string failure = failure_of(package, signature, key.public_key(), release);
    // The default properties are reset before the message is checked, so a failed expectation
    // cannot leave later tests without Ed25519.
    ASSERT_EQ(EVP_set_default_properties(nullptr, nullptr), 1);
    EXPECT_EQ(failure,
              "não foi possível verificar a assinatura da atualização: Ed25519 indisponível no "
              "OpenSSL");
}

TEST(MinisignKey, BuildKeyIsAWellFormedPublicKey) {
    // The key built into the settings is pinned to 152 characters and must parse.
    EXPECT_EQ(build_settings().public_key.size(), 152u);
    EXPECT_NO_THROW(parse_public_key(build_settings().public_key));
}

// Rejected inputs: empty, too short, cut by four characters, and a comment with no key line. Also
// rejected: a key under a first line lacking "untrusted comment:", and a key with algorithm "Xy".
// Both of the last two are 42 bytes: algorithm, key id and key.
TEST(MinisignKey, RefusesMalformedKeys) {
    TestKey key;
    std::string good = key.public_key();
    for (const std::string& bad :
         {std::string(), std::string("abc"), good.substr(0, good.size() - 4),
          testing::base64("untrusted comment: x\n"),
          testing::base64("comment\n" + testing::base64("Ed" + std::string(40, 'x')) + "\n"),
          testing::base64("untrusted comment: x\n" + testing::base64("Xy" + std::string(40, 'x')) +
                          "\n")})
        EXPECT_THROW(parse_public_key(bad), Failure) << bad;
    // The untouched key from the same TestKey parses, so each throw above comes from that input's
    // defect.
    EXPECT_NO_THROW(parse_public_key(good));
}

}  // namespace
}  // namespace korvex::update
