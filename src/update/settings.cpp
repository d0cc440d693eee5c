/*
 * Builds the updater's Settings from values fixed at build time: the endpoint, key, target, arch,
 * version, package file and CA file; the timeouts and limits keep their defaults.
 */
#include "update/settings.h"

#include "update/build_settings.h"

namespace korvex::update {

Settings build_settings() {
    Settings s;
    s.endpoint = KORVEX_UPDATE_ENDPOINT;
    s.public_key = KORVEX_UPDATE_PUBKEY;
    s.target = KORVEX_UPDATE_TARGET;
    s.arch = KORVEX_UPDATE_ARCH;
    s.current_version = KORVEX_VERSION;
    s.package_file = KORVEX_UPDATE_FILE;
    s.ca_file = KORVEX_UPDATE_CA_FILE;
    return s;
}

}  // namespace korvex::update
