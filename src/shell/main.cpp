/*
 * Entry point: passes the command line to korvex::run, which never returns.
 */
#include "shell/run.h"

int main(int argc, char** argv) {
    korvex::run(argc, argv);
}
