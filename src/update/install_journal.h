// A note beside the program for what no handler can hold (a kill, a power cut): written
// before the new executable is put in place, it names the old program (by its file's inode),
// which the swap leaves under a hidden name. The installing copy holds a lock on it while it
// decides and removes it with its decision; a note found unlocked at a later start belongs
// to an install that never decided, and that start puts the old program back.
#pragma once

#include <string>

namespace korvex::update {

// The note of one install, locked by this process.
struct InstallJournal {
    int fd = -1;
    std::string path;
    InstallJournal() = default;
    InstallJournal(const InstallJournal&) = delete;
    InstallJournal& operator=(const InstallJournal&) = delete;
    ~InstallJournal();  // releases the lock, leaves the note
};

// Writes and locks the note for an install over `program`, flushed to disk, before anything
// else is written beside it; an undecided note of an ended install is undone first. Throws
// Failure when another install is deciding or the folder refuses the note.
void begin_install_journal(InstallJournal& journal, const std::string& program);

// The decision is made (kept or undone): the note goes.
void end_install_journal(InstallJournal& journal);

// What a start found beside the program.
struct Recovery {
    std::string said;       // what was done, for the log; "" when nothing
    bool restored = false;  // the old program is back under the program's name
};

// At start: when a note of an install whose copy ended without deciding lies beside
// `program`, puts the old program back under its name; removes hidden copies no deciding
// install needs.
Recovery recover_interrupted_install(const std::string& program);

}  // namespace korvex::update
