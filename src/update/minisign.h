// Release signatures in minisign's format (Ed25519), checked with OpenSSL.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "engine/types.h"

namespace korvex::update {

struct PublicKey {
    std::array<u8, 8> key_id{};
    std::array<u8, 32> key{};
};

// Reads the Base64 text of a minisign public-key file (a comment line and the key line, each
// ending with a line feed). Throws Failure.
PublicKey parse_public_key(std::string_view base64_file);

// What a signature must vouch for besides the bytes: its trusted comment, which the signature
// covers, names the release as "version:<v> target:<t> arch:<a>" (among other fields), so a
// package signed for one release cannot pass for another.
struct Release {
    std::string version;
    std::string target;
    std::string arch;
};

// Checks package against signature_base64 (the Base64 text of a minisign signature file) with
// the key in public_key_base64, then the release the signature names. Both the prehashed
// ("ED") and the legacy ("Ed") form are accepted. Throws Failure.
void verify_package(std::span<const unsigned char> package, std::string_view signature_base64,
                    std::string_view public_key_base64, const Release& release);

}  // namespace korvex::update
