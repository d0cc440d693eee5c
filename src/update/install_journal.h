// A note beside the program for what no handler can hold (a kill, a power cut): written
// before anything else beside the program, it names the old program (by its file's inode)
// while the new executable waits under a hidden name (".{name}.nova-*") for its start to be
// confirmed. The installing copy holds a lock on it while it decides and removes it with its
// decision; a note found unlocked at a later start belongs to an install that never decided,
// and that start drops what it left.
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

// At start: when a note of an install whose copy ended without deciding lies beside
// `program`, drops the unconfirmed new executable and the note; removes hidden copies no
// deciding install needs. Answers what it did, for the log ("" when nothing).
std::string recover_interrupted_install(const std::string& program);

}  // namespace korvex::update
