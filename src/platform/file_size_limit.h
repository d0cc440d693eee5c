// The process's file size limit (RLIMIT_FSIZE) as an error instead of the end of the program.
#pragma once

namespace korvex {

// From now on a write past the limit fails with EFBIG ("File too large"), which the writer
// reports and cleans up after, instead of the signal SIGXFSZ ending the whole process with
// every tab and run in it. Called once at start, before any thread is started.
void fail_writes_past_file_size_limit();

}  // namespace korvex
