// Release signatures: the package bytes, the key and the release named in the signed
// comment must all match.
#include <gtest/gtest.h>

#include "test_signer.h"
#include "update/failure.h"
#include "update/minisign.h"
#include "update/settings.h"

namespace korvex::update {
namespace {

using testing::release_comment;
using testing::TestKey;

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

struct Minisign : ::testing::Test {
    TestKey key;
    std::string package = std::string(100000, 'k') + "fim";
    Release release{"1.4.0", "linux", "x86_64"};
};

TEST_F(Minisign, AcceptsPrehashedAndLegacySignatures) {
    for (bool prehashed : {true, false}) {
        std::string signature = key.sign(package, release_comment("1.4.0"), prehashed);
        EXPECT_EQ(failure_of(package, signature, key.public_key(), release), "") << prehashed;
    }
}

TEST_F(Minisign, RefusesWhatDoesNotMatch) {
    TestKey other;
    TestKey same_id;  // a different key that claims the right key id
    same_id.id = key.id;

    std::string good = key.sign(package, release_comment("1.4.0"));

    struct Case {
        const char* name;
        std::string package;
        std::string signature;
        std::string want;
    };
    const std::string tampered = package.substr(0, package.size() - 1) + "M";
    const Case cases[] = {
        {"tampered package", tampered, good, "a assinatura da atualização não confere"},
        {"legacy form, tampered", tampered, key.sign(package, release_comment("1.4.0"), false),
         "a assinatura da atualização não confere"},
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
        {"not base64", package, "!!!!", "a assinatura da atualização é ilegível"},
        {"not a signature file", package, testing::base64("untrusted comment: x\n"),
         "a assinatura da atualização é ilegível"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure_of(c.package, c.signature, key.public_key(), release), c.want) << c.name;
}

TEST_F(Minisign, TrustedCommentCannotBeEditedAfterSigning) {
    // A signature of 1.2.0 whose comment is rewritten to name 1.4.0 without the secret key.
    std::string file = testing::unbase64(key.sign(package, release_comment("1.2.0")));
    auto at = file.find("version:1.2.0");
    ASSERT_NE(at, std::string::npos);
    file.replace(at, 13, "version:1.4.0");
    EXPECT_EQ(failure_of(package, testing::base64(file), key.public_key(), release),
              "a assinatura da atualização não confere");
}

TEST(MinisignKey, BuildKeyIsAWellFormedPublicKey) {
    EXPECT_EQ(build_settings().public_key.size(), 152u);
    EXPECT_NO_THROW(parse_public_key(build_settings().public_key));
}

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
    EXPECT_NO_THROW(parse_public_key(good));
}

}  // namespace
}  // namespace korvex::update
