#pragma once
// The new contents of a file, written beside it and put in its place by one rename, so that
// a reader sees the old file or the new one and never a part of either, and a failure leaves
// the old file as it was.
//
// Where the system allows it the file has no name while it is written (O_TMPFILE), so a
// program killed half way leaves nothing behind; it gets a hidden name only for the rename.
// Elsewhere, or when the unnamed file cannot be given a name, it is a hidden file
// "<prefix>XXXXXX<suffix>" (six letters or digits), locked while in use. Such files that an
// earlier, killed writer left behind are removed when the next file of that prefix is opened
// in that folder.
//
// A target that is a symbolic link stays a link: the file it points to is replaced. The new
// file keeps the permissions of the file it replaces; a new file gets newFileMode under the
// user's umask. A disk that keeps no permissions (FAT, exFAT, many network shares) refuses
// to change them: the file then has the mode that the disk gives every file.
#include <QFile>
#include <QString>

#include <functional>
#include <sys/types.h>

namespace core {

// Reads the open file fd from its start to its end, handing each piece read to take, and
// goes on after interrupted reads. False (errno set) when a read fails; false too when take
// returns false, which stops the reading.
bool readWhole(int fd, const std::function<bool(const char *, qsizetype)> &take);

class AtomicFile {
public:
    // dir: the folder of the target, where the file is written.
    AtomicFile(const QString &dir, const QString &prefix, const QString &suffix = QString());
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // The mode a file gets that replaces no file, before the umask; 0666 unless set.
    void setNewFileMode(mode_t mode) { newFileMode_ = mode; }
    // How long a hidden file must have been left untouched before it counts as left behind
    // (60 seconds unless set). A caller that keeps other writers of the folder out by a lock
    // of its own may pass 0.
    void setStaleAfter(int seconds) { staleAfter_ = seconds; }

    // Creates the file, open for reading and writing; false with errorString() when the
    // folder refuses it.
    bool open();
    QFile &file() { return file_; }
    int handle() const { return fd_; }
    // True when the file shows under no name in the folder.
    bool isUnnamed() const { return name_.isEmpty() && fd_ >= 0; }

    // Writes the file through to the disk and puts it in place of target (one rename, so a
    // failure leaves an existing target as it was). False with errorString() on failure.
    bool commit(const QString &target);
    const QString &errorString() const { return error_; }

    // Removes hidden files "<prefix>XXXXXX<suffix>" in dir that an earlier run left behind:
    // ours (same owner), untouched for staleAfter seconds, and locked by no one.
    static void removeStale(const QString &dir, const QString &prefix, const QString &suffix, int staleAfter);

private:
    bool openNamed(const QString &dir);
    bool moveTo(const QString &dir);
    bool fail();

    QString dir_;
    QString prefix_;
    QString suffix_;
    mode_t newFileMode_ = 0666;
    int staleAfter_ = 60;
    QString name_; // the hidden name, when the file has one
    int fd_ = -1;
    QFile file_;
    QString error_;
};

} // namespace core
