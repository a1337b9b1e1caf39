#pragma once
// The file locks SQLite takes on the database files of this process.
//
// SQLite locks with POSIX record locks, which belong to the process: the kernel drops all
// of them on a file as soon as the process closes any descriptor of it, so anything in the
// program that merely opens and closes a database file (a file dialog showing the program
// folder reads files to tell their kind) would silently take the locks away. Another
// program opening the database would then think nobody uses it and, on closing, remove the
// write-ahead log this program still writes to.
//
// Where the kernel has them, the locks are therefore taken as locks of one open file
// description per file, kept by this layer and shared by every SQLite descriptor of that
// file in the process: they conflict with other processes' record locks exactly as
// SQLite's own do, any number of connections of this process work on one file as they do
// with SQLite's own locks, and the locks stay until SQLite closes the file's last
// descriptor. On a kernel that refuses such locks, SQLite keeps its standard ones, and file
// dialogs are kept from reading the database's files instead (FileKinds.h).
namespace sql {

enum class FileLockKind {
    OpenFileDescription, // the locks belong to one open file description per file
    Standard             // SQLite's own process-wide record locks
};

// Puts the locks in place for every SQLite connection of the process (once; call before
// the first connection opens) and tells which kind is in use.
FileLockKind installFileLocks();

// For tests: behave as on a kernel that refuses open-file-description locks. Has effect
// only before the first installFileLocks().
void refuseOpenFileLocksForTesting();

} // namespace sql
