// korvex-testhost: serves the page and the back end to a browser on 127.0.0.1 for the
// journeys. Prints one line with the page's address and token, then serves until the
// page ends the program (its exit code is the host's), a signal, or the parent's end.
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/file_size_limit.h"
#include "platform/memory_return.h"
#include "test_host.h"

int main(int argc, char** argv) {
    using namespace korvex::testhost;
    HostOptions options;
    options.handle_signals = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--documents" && i + 1 < argc) {
            options.documents = argv[++i];
        } else if (arg == "--log") {
            options.log = true;
        } else if (arg.starts_with("--update-") && i + 1 < argc) {
            // The updater's settings for a test's own update server and signing key.
            if (!options.update) options.update = korvex::update::build_settings();
            std::string value = argv[++i];
            if (arg == "--update-endpoint")
                options.update->endpoint = value;
            else if (arg == "--update-key")
                options.update->public_key = value;
            else if (arg == "--update-ca")
                options.update->ca_file = value;
            else if (arg == "--update-version")
                options.update->current_version = value;
            else if (arg == "--update-install-target")
                options.update_install_target = value;
            else {
                std::fprintf(stderr, "korvex-testhost: opção desconhecida %s\n", arg.c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr,
                         "uso: korvex-testhost [--documents PASTA] [--log] [--update-endpoint URL "
                         "--update-key CHAVE --update-ca PEM --update-version X.Y.Z "
                         "--update-install-target ARQUIVO]\n");
            return 2;
        }
    }
    // A harness that dies must not leave the host behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Writes to a peer that went away fail with an error instead of ending the host.
    std::signal(SIGPIPE, SIG_IGN);
    // An export past a file size limit answers an error, as in the program.
    korvex::fail_writes_past_file_size_limit();
    // The engine's large lists are given back when freed, as in the program.
    korvex::return_large_blocks_when_freed();
    try {
        TestHostPtr host = start_test_host(options);
        std::printf("korvex-testhost listening on http://127.0.0.1:%u/?token=%s\n",
                    static_cast<unsigned>(test_host_port(*host)), test_host_token(*host).c_str());
        std::fflush(stdout);
        return wait_test_host(*host);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "korvex-testhost: %s\n", error.what());
        return 1;
    }
}
