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
// covers, names the release and the file as "file:<f> version:<v> target:<t> arch:<a>"
// (among other fields), so a package signed for one release, or another file the maker
// signs for the same release (an archive, symbols), cannot pass for the program.
struct Release {
    std::string version;
    std::string target;
    std::string arch;
    std::string file;  // the executable's name in the release
};

// Checks package against signature_base64 (the Base64 text of a minisign signature file) with
// the key in public_key_base64, then the release the signature names. Only the prehashed
// ("ED") form is accepted: the algorithm label is covered by no signature, so a legacy ("Ed")
// label on a prehashed signature would make the 64-byte digest pass as the package.
// Throws Failure.
void verify_package(std::span<const unsigned char> package, std::string_view signature_base64,
                    std::string_view public_key_base64, const Release& release);

}  // namespace korvex::update
