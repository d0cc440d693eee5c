// A minisign signing key made at test time, and the signatures it makes.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/types.h"

namespace korvex::update::testing {

struct TestKey {
    TestKey();

    // Base64 of the minisign public-key file, as the updater's settings hold it.
    std::string public_key() const;
    // Base64 of a minisign signature file over data with the given trusted comment.
    std::string sign(std::span<const unsigned char> data, std::string_view trusted_comment,
                     bool prehashed = true) const;
    std::string sign(std::string_view data, std::string_view trusted_comment,
                     bool prehashed = true) const;

    std::shared_ptr<EVP_PKEY> key;
    std::array<u8, 8> id{};
    std::array<u8, 32> raw_public{};
};

// The trusted comment a release signature carries.
std::string release_comment(std::string_view version, std::string_view target = "linux",
                            std::string_view arch = "x86_64");

std::string base64(std::string_view bytes);
std::string unbase64(std::string_view text);

}  // namespace korvex::update::testing
