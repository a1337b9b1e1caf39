#pragma once
// The settings file: the registry export text format ("Windows Registry Editor Version
// 5.00", [HKEY_...\key] sections, "name"="text", "name"=dword:..., "name"=hex(N):...).
//
// A RegFile is an immutable parse of one file. It keeps the file's lines, so that a change
// (RegFile::withKey, RegFile::withValue) rewrites only the lines of the value it concerns
// and leaves every other key, comment and line of the file byte for byte as it was.
//
// Key paths are full paths with their root ("HKEY_CURRENT_USER\Software\Morvela").
// Keys and value names compare case-insensitively, as in the registry. A key exists when
// it has a section of its own or any key below it has one. When a key or a value name
// occurs more than once, the last occurrence holds, as when such a file is imported.
#include "registry/RegistryValue.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace registry {

class RegFile {
public:
    // An empty store (no file yet).
    RegFile() = default;

    // Parses the bytes of a file (UTF-8 with or without BOM, or UTF-16LE with BOM; LF or
    // CRLF). Never throws: a text that is not a well-formed file gives !ok().
    static RegFile parse(const QByteArray &bytes);
    // A file that could not be read at all; holds no keys and takes no changes.
    static RegFile unreadable(const QString &why);

    bool ok() const { return error_.isEmpty(); }
    // What is wrong with the file, e.g. "line 7: expected a quoted value name".
    const QString &error() const { return error_; }

    // "HKEY_CURRENT_USER\\Software\\\\Morvela\\" -> "HKEY_CURRENT_USER\Software\Morvela":
    // empty components (doubled, leading or trailing separators) are dropped.
    static QString normalizeKey(QStringView path);

    bool keyExists(const QString &key) const;
    // The value of that name in the key, or nullptr. The pointer lives as long as this RegFile.
    const RegistryValue *value(const QString &key, const QString &name) const;

    // The bytes of this file with the key added when it does not exist yet. Requires ok().
    QByteArray withKey(const QString &key) const;
    // The bytes of this file with the value set in the key (the key created when missing),
    // replacing a value of that name of any kind. Requires ok().
    QByteArray withValue(const QString &key, const QString &name, const RegistryValue &value) const;

    // The lines that hold one value in this format (more than one for long hex data).
    static QStringList formatValue(const QString &name, const RegistryValue &value);

private:
    enum class Encoding { Utf8, Utf8Bom, Utf16Le };
    struct Entry {
        QString name;
        RegistryValue value;
        int firstLine = 0;
        int lineCount = 1;
    };
    struct Section {
        QString folded; // normalised and case-folded key path
        int headerLine = 0;
        QList<Entry> entries;
    };

    class Parser;

    static QString fold(const QString &key);
    QByteArray encode(const QStringList &lines) const;
    QStringList linesWithValue(const QString &key, const QString &name, const RegistryValue *value) const;

    QString error_;
    Encoding encoding_ = Encoding::Utf8;
    QString eol_ = QStringLiteral("\n");
    bool finalEol_ = true;
    QStringList lines_;
    QList<Section> sections_;
    QHash<QString, QList<int>> sectionsByKey_; // folded key -> section indexes, in file order
    // The folded keys that have a section, sorted. A key's descendants follow it as one run,
    // so an ancestor is found without keeping every ancestor path as a string of its own
    // (which would cost memory in the square of a deep key's length).
    std::vector<QString> sortedKeys_;
};

} // namespace registry
