#pragma once
// A file written in a folder and put in place of a target only when it is complete. Where
// the system allows it the file has no name while it is written (O_TMPFILE), so a program
// killed half way leaves nothing behind; elsewhere it is a hidden file named with the
// caller's prefix, locked while in use, and such files that no one holds any more are
// removed by the next ScratchFile of that prefix in that folder.
//
// The finished file keeps the permissions of the file it replaces; a new file gets the
// usual mode of a new file under the user's umask.
#include <QFile>
#include <QString>

namespace report {

class ScratchFile {
public:
    ScratchFile(const QString &dir, const QString &prefix);
    ~ScratchFile();
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    // Creates the file, open for reading and writing; false when the folder refuses it.
    bool open();
    QFile &file() { return file_; }
    // True when the file shows under no name in the folder.
    bool isUnnamed() const { return name_.isEmpty() && fd_ >= 0; }

    // Writes the file through to the disk and puts it in place of target (one rename, so a
    // failure leaves an existing target as it was). False with errorString() on failure.
    bool commit(const QString &target);
    const QString &errorString() const { return error_; }

    // Removes hidden files "<prefix>XXXXXX.pdf" in dir that an earlier run left behind:
    // ours (same owner), untouched for a minute, and locked by no one.
    static void removeStale(const QString &dir, const QString &prefix);

private:
    QString dir_;
    QString prefix_;
    QString name_; // the hidden name, when the file has one
    int fd_ = -1;
    QFile file_;
    QString error_;
};

} // namespace report
