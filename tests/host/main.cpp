// korvex-testhost: serves the page and the back end to a browser on 127.0.0.1 for the
// journeys. Prints one line with the page's address and token, then serves until the
// page ends the program (its exit code is the host's), a signal, or the parent's end.
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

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
        } else {
            std::fprintf(stderr, "uso: korvex-testhost [--documents PASTA] [--log]\n");
            return 2;
        }
    }
    // A harness that dies must not leave the host behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Writes to a peer that went away fail with an error instead of ending the host.
    std::signal(SIGPIPE, SIG_IGN);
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
