// A note beside the program for what no handler can hold (a kill, a power cut): written
// before anything else beside the program, it names the old program (by its file's inode)
// while the new executable waits under a hidden name (".{name}.nova-*") for its start to be
// confirmed. The installing copy holds a lock on it, and the install lock (".{name}.trava",
// a file beside the program that only this user can open), while it decides and removes it
// with its decision; a note found unlocked at a later start belongs to an install that
// never decided, and that start drops what it left. Starts sweep only under the install
// lock, so never while an install is writing.
#pragma once

#include <string>

namespace korvex::update {

// The note of one install, locked by this process.
struct InstallJournal {
    int fd = -1;
    int lock_fd = -1;     // the install lock, held until the decision
    std::string program;  // whose lock it is
    std::string path;
    InstallJournal() = default;
    InstallJournal(const InstallJournal&) = delete;
    InstallJournal& operator=(const InstallJournal&) = delete;
    ~InstallJournal();  // releases the locks, leaves the note
};

// Writes and locks the note for an install over `program`, flushed to disk, before anything
// else is written beside it; an undecided note of an ended install is undone first. Waits a
// bounded moment for an install lock that a start holds while it sweeps. Throws Failure when
// another install is deciding, when the lock stays held by another process, when something
// no install wrote lies under the note's or the lock's name (a folder, a link, a FIFO,
// another user's file), or when the folder refuses the note.
void begin_install_journal(InstallJournal& journal, const std::string& program);

// The decision is made (kept or undone): the note goes, then the lock.
void end_install_journal(InstallJournal& journal);

// At start, unless an install is deciding: when a note of an install whose copy ended without
// deciding lies beside `program`, drops the unconfirmed new executable and the note; removes
// hidden copies and temporary notes that ended installs left. Makes no lock when nothing is
// left. Never waits long, whatever lies under the note's or the lock's name. Answers what
// it did, what it could not remove and why, or why it left the folder for a later start,
// for the log ("" when there was nothing to do).
std::string recover_interrupted_install(const std::string& program);

}  // namespace korvex::update
