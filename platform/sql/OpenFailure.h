#pragma once
// What the user reads when the database file cannot be used: the cause in Polish, what to
// do about it, and SQLite's own text as the detail.
#include <QString>

namespace sql {

// Another program holds the database file (a backup tool, an SQLite shell). atStart: the
// opening at program start, which the user mends by starting the program again.
QString fileInUseMessage(const QString &filePath, const QString &detail, bool atStart);

// The file could not be opened or prepared: tells a folder that takes no files, something
// other than a file in the file's place and a read-only file apart from other causes.
QString openFailureMessage(const QString &filePath, const QString &detail);

} // namespace sql
