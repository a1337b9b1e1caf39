#pragma once
// Lets the program's file dialogs tell the database's files by their names.
//
// A file dialog asks the shared MIME database for the kind of every file it shows, and that
// reads the files whose names it does not know. Where SQLite keeps its standard locks (see
// FileLocks.h), closing such a read of a database file would drop the locks of the open
// connection; once the database's names are known, nothing in the program opens its files
// but SQLite.
#include <QString>

namespace sql {

// Registers, for this process, the kind of files named like fileName ("Morvela.nx1") and
// like its write-ahead log, shared memory and rollback journal. Call before the first
// file dialog; once per name suffices.
void describeDatabaseFiles(const QString &fileName);

} // namespace sql
