#pragma once
// The current user's registry: keys and typed values kept in one text file per user,
// $XDG_CONFIG_HOME/<program>/registry.reg (~/.config/<program>/ when XDG_CONFIG_HOME is
// unset), where the program names its folder (setStoreFolder),
// in the registry export format (see RegFile.h), so that a person or another tool can read
// and edit it.
//
// A RegistryStore is an access object for one operation: open a key, read or write a few
// values, close. It holds no values of its own: every call looks at the file as it is now,
// so a write made meanwhile by another program is always seen; only the steps of one
// setting read (keyExists, openKey, valueExists, the value read) share one look at the
// file, so that such a read costs one stat(). Re-reading stays cheap
// because the parsed file is shared between calls and parsed again only when the file on
// disk has changed (another inode, size, modification or change time).
//
// Writes replace the file atomically (temporary file in the same folder, fsync, rename;
// the temporary file has no name until it is complete where the system allows it, and a
// temporary file left by a killed write is removed by the next write),
// one writer at a time. A file that cannot be read or parsed is never replaced: its keys
// look missing to reads, and writes fail with "Failed to set data for '<name>'". Reads
// never create the file or a key.
//
// The program writes a few kilobytes of settings. A file larger than kMaxFileSize is not
// one of its own (or has grown out of all measure): it is never read into memory, and it
// counts as a file that cannot be read until setAsideOversized() moves it out of the way.
#include "registry/RegistryError.h"
#include "registry/RegistryValue.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace registry {

class RegFile;

class RegistryStore {
public:
    // The current user's store (HKEY_CURRENT_USER).
    RegistryStore();
    // A store kept in the given file; for tools and tests.
    explicit RegistryStore(const QString &filePath);
    ~RegistryStore();
    RegistryStore(const RegistryStore &) = delete;
    RegistryStore &operator=(const RegistryStore &) = delete;

    // The folder under the configuration home that holds the current user's store: the
    // program's name. Until it is set, the application's name is used.
    static void setStoreFolder(const QString &name);
    // Where the current user's store lives, from XDG_CONFIG_HOME as it is now.
    static QString defaultFilePath();
    const QString &filePath() const { return path_; }

    // The largest settings file that is read, many times what the program ever writes.
    static constexpr qint64 kMaxFileSize = qint64(1) << 20;

    // What setAsideOversized() found and did.
    struct SetAside {
        bool oversized = false; // the file was larger than kMaxFileSize
        qint64 size = 0;        // its size then
        QString keptAs;         // the name it has now; empty when it could not be renamed
        QString error;          // why it could not be renamed
    };
    // When the file is larger than kMaxFileSize, renames it beside itself to
    // "<name>.za-duzy-<date>-<time>" (with "-2", "-3"... after it where that name is taken:
    // an earlier file kept aside is never replaced), so that the store starts afresh and
    // nothing is lost. A file that is a link is renamed as the link; its target stays.
    SetAside setAsideOversized();

    // Key paths are relative to HKEY_CURRENT_USER; empty components ("Software\\\\Morvela\\\\"
    // with doubled or trailing separators) are dropped, so they all name one key.
    bool keyExists(const QString &key) const;
    // Makes the key current. When it is missing and canCreate is set, creates it (and every
    // missing key above it) in the file. False when the key is missing and was not created.
    bool openKey(const QString &key, bool canCreate);
    void closeKey();
    bool hasCurrentKey() const { return !currentKey_.isEmpty(); }

    // The operations below work on the current key.
    bool valueExists(const QString &name) const;
    // The whole value (kind and raw data); throws "Failed to get data" when it is missing.
    RegistryValue readValue(const QString &name) const;
    // A 32-bit integer value: any number but 0 is true. Data longer than 4 bytes gives
    // "Failed to get data for '<name>'", a value of another kind "Invalid data type ...".
    bool readBool(const QString &name) const;
    // A string or expandable string (not expanded), up to its first NUL; a value with no
    // data, or no value, reads empty; data of another kind gives "Invalid data type ...".
    QString readString(const QString &name) const;

    // Each write replaces a value of that name of any kind; failures throw
    // "Failed to set data for '<name>'" and leave the file as it was.
    void writeValue(const QString &name, const RegistryValue &value);
    void writeBool(const QString &name, bool value);        // 32-bit integer 1 or 0
    void writeString(const QString &name, const QString &value); // string with its NUL

private:
    std::shared_ptr<const RegFile> snapshot() const;
    std::shared_ptr<const RegFile> takeLook() const;
    const RegistryValue *find(const std::shared_ptr<const RegFile> &file, const QString &name) const;

    QString path_;
    QByteArray nativePath_;
    QString currentKey_; // full path with root, empty when no key is open
};

} // namespace registry
