// A note beside the program for what no handler can hold (a kill, a power cut): written
// before anything else beside the program, it names the old program (by its file's inode)
// while the new executable waits under a hidden name (".{name}.nova-*") for its start to be
// confirmed. The installing copy holds a lock on it, and one on the program's folder, while
// it decides and removes it with its decision; a note found unlocked at a later start belongs
// to an install that never decided, and that start drops what it left. Starts sweep only
// under the folder's lock, so never while an install is writing.
#pragma once

#include <string>

namespace korvex::update {

// The note of one install, locked by this process.
struct InstallJournal {
    int fd = -1;
    int folder_fd = -1;  // the program's folder, locked until the decision
    std::string path;
    InstallJournal() = default;
    InstallJournal(const InstallJournal&) = delete;
    InstallJournal& operator=(const InstallJournal&) = delete;
    ~InstallJournal();  // releases the locks, leaves the note
};

// Writes and locks the note for an install over `program`, flushed to disk, before anything
// else is written beside it; an undecided note of an ended install is undone first. Throws
// Failure when another install is deciding, when something no install wrote lies under the
// note's name (a folder, a link, a FIFO, another user's file), or when the folder refuses
// the note.
void begin_install_journal(InstallJournal& journal, const std::string& program);

// The decision is made (kept or undone): the note goes.
void end_install_journal(InstallJournal& journal);

// At start, unless an install is deciding: when a note of an install whose copy ended without
// deciding lies beside `program`, drops the unconfirmed new executable and the note; removes
// hidden copies and temporary notes that ended installs left. Never waits, whatever lies
// under the note's name. Answers what it did or found, for the log ("" when nothing).
std::string recover_interrupted_install(const std::string& program);

}  // namespace korvex::update
