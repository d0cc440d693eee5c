// korvex-test-update-server: the updater's loopback HTTPS test server as a program, for the
// page's journeys. It makes a certificate and a signing key, offers one release (a small
// program of the tests as the package, signed for it or, with --bad-signature, for another
// version; --package FILE offers that file instead; --package-size makes it that many bytes, to
// download only; --piece sets the bytes per
// TLS record), serves the release list, prints one JSON line {endpoint, ca_file, public_key,
// package_file, package_size} and serves until its standard input closes.
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "test_signer.h"
#include "test_tls_server.h"

int main(int argc, char** argv) {
    using namespace korvex::update::testing;
    std::string current = "1.3.1";
    std::string offered = "1.4.0";
    std::string notes = "Conferência mais rápida\nExportação com minhas dezenas";
    bool bad_signature = false;
    std::size_t piece = 16 * 1024;
    std::size_t package_size = 0;
    std::string package_file = KORVEX_FAKE_RELEASE;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--current" && i + 1 < argc) {
            current = argv[++i];
        } else if (arg == "--offer" && i + 1 < argc) {
            offered = argv[++i];
        } else if (arg == "--notes" && i + 1 < argc) {
            notes = argv[++i];
        } else if (arg == "--bad-signature") {
            bad_signature = true;
        } else if (arg == "--piece" && i + 1 < argc) {
            piece = std::stoul(argv[++i]);
        } else if (arg == "--package" && i + 1 < argc) {
            package_file = argv[++i];
        } else if (arg == "--package-size" && i + 1 < argc) {
            package_size = std::stoul(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "uso: korvex-test-update-server [--current X.Y.Z] [--offer X.Y.Z] "
                         "[--notes TEXTO] [--bad-signature] [--piece BYTES] [--package FILE] "
                         "[--package-size BYTES]\n");
            return 2;
        }
    }
    prctl(PR_SET_PDEATHSIG, SIGTERM);

    TestServer server;
    TestKey key;
    // A real program (the install checks that it is one and starts it), large enough for
    // several progress events.
    std::ifstream in(package_file, std::ios::binary);
    std::string package{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A package of that size (bytes of the program, repeated): downloaded, never installed.
    if (package_size > 0 && !package.empty()) {
        std::string sized;
        while (sized.size() < package_size) sized += package;
        package = sized.substr(0, package_size);
    }
    if (package.empty()) {
        std::fprintf(stderr, "pacote de teste ilegível: %s\n", package_file.c_str());
        return 2;
    }
    nlohmann::json reply = {
        {"version", offered},
        {"notes", notes},
        {"pub_date", "2026-12-01T12:00:00Z"},
        {"url", server.url("/pkg")},
        {"signature", key.sign(package, release_comment(bad_signature ? "0.0.1" : offered))}};
    server.route("/v1/update/linux/x86_64/" + current, {.body = reply.dump()});
    server.route("/pkg", {.body = package, .piece = piece});

    nlohmann::json page0 = {
        {"items",
         {{{"version", offered}, {"pub_date", 1764590400}, {"notes", {{"pt-BR", {"Novidade"}}}}},
          {{"version", current},
           {"pub_date", 1761998400},
           {"notes", {{"pt-BR", {"Notas da " + current}}, {"en", {"Notes"}}}}}}},
        {"has_more", false}};
    server.route("/v1/releases/linux-x86_64?page=0", {.body = page0.dump()});

    nlohmann::json ready = {
        {"endpoint", server.url("/v1/update/{{target}}/{{arch}}/{{current_version}}")},
        {"ca_file", server.ca_file},
        {"public_key", key.public_key()},
        {"package_file", package_file},
        {"package_size", package.size()}};
    std::cout << ready.dump() << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}
