/*
 * Ignoring SIGXFSZ makes writes past the file size limit fail instead.
 */
#include "platform/file_size_limit.h"

#include <csignal>

namespace korvex {

void fail_writes_past_file_size_limit() {
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace korvex
