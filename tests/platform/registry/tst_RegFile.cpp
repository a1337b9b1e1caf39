// The settings file format: what a file written by hand or by another tool means, what the
// program writes, and that a change leaves the rest of the file as it was.
#include "registry/RegFile.h"

#include "PeakMemory.h"

#include <QTest>

#include <stdexcept>

using registry::RegFile;
using registry::RegistryValue;
namespace kind = registry::kind;

namespace {

// Every file the parser accepts starts with this header line; the blank line after it only mirrors
// what the writer produces. The rows without it, or with the older REGEDIT4 header, are refused.
const QByteArray kHead = "Windows Registry Editor Version 5.00\n\n";

// Expected bytes are written as hex digits in storage order, so they read the same way as the hex
// lists in the file text.
QByteArray hex(const char *digits) { return QByteArray::fromHex(digits); }

// Expected string bytes come from the library's own encoding: UTF-16LE plus a two-byte NUL. For
// example, "a\nb" becomes 61,00,0a,00,62,00,00,00.
QByteArray utf16(const QString &s) { return registry::stringValue(s).data; }

} // namespace

// Each slot ending in _data fills a table, and QtTest runs the slot of the same name once per row,
// reading the columns with QFETCH.
class TestRegFile : public QObject {
    Q_OBJECT
private slots:
    void readsValues_data();
    void readsValues();
    void rejectsMalformed_data();
    void rejectsMalformed();
    void blankFileIsEmptyStore();
    void keysExistWithTheirAncestors();
    void deepKeyCostsLinearMemory();
    void longLineCostsLinearMemory_data();
    void longLineCostsLinearMemory();
    void writtenValuesReadBack_data();
    void writtenValuesReadBack();
    void changeLeavesOtherLinesAlone();
    void newKeyAndFirstFile();
};

// Each row is a whole file, plus the key, the value name, the kind and the raw bytes that lookup
// must return for it.
void TestRegFile::readsValues_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("kind");
    QTest::addColumn<QByteArray>("data");

    // Every row looks the value up under this one spelling, whatever case or separators its file
    // uses.
    const QString k = QStringLiteral("HKEY_CURRENT_USER\\Software\\Morvela");
    // Inside quotes, a doubled backslash reads as one backslash and a backslash-quote as a quote.
    // Text that is not ASCII is taken as UTF-8.
    QTest::newRow("string with escapes")
        << kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n\"A\"=\"C:\\\\x \\\"q\\\" ż\"\n"
        << k << "A" << uint(kind::String) << utf16(QStringLiteral("C:\\x \"q\" ż"));
    // A backslash followed by anything else stays in the text, so C:\dir keeps its backslash.
    QTest::newRow("unknown escape kept")
        << kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n\"A\"=\"C:\\dir\"\n"
        << k << "A" << uint(kind::String) << utf16(QStringLiteral("C:\\dir"));
    // Blanks around '=', "DWORD" in capitals and fewer than eight digits are all accepted. 0x1F is
    // stored little-endian as 1f,00,00,00.
    QTest::newRow("dword, short form, upper case")
        << kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n\"A\" = DWORD:1F\n"
        << k << "A" << uint(kind::Integer) << hex("1f000000");
    // hex(2) gives ExpandString with the bytes as listed. A trailing backslash carries the list
    // onto the next line, whose leading blanks are dropped.
    QTest::newRow("expandable string over continued lines")
        << kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n\"A\"=hex(2):25,00,50,00,\\\n  25,00,00,00\n"
        << k << "A" << uint(kind::ExpandString) << hex("2500500025000000");
    // Hex digits are read in either case.
    QTest::newRow("binary") << kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n\"A\"=hex:de,ad,BE,ef\n"
                            << k << "A" << uint(kind::Binary) << hex("deadbeef");
    // Blanks around a byte are skipped, a continuation may fall inside a byte ("a" then "d" joins
    // into ad), and a comma at the end is allowed.
    QTest::newRow("binary over lines, blanks, comma at the end")
        << kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n\"A\"=hex: de , a\\\n  d,be ,\\\n\tef,\n"
        << k << "A" << uint(kind::Binary) << hex("deadbeef");
    // A kind with no name of its own keeps its number, here 0xb. An empty list gives empty data.
    QTest::newRow("other kind, no data") << kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n\"A\"=hex(b):\n"
                                         << k << "A" << uint(0xb) << QByteArray();
    // "@" is the key's default value, looked up with an empty name.
    QTest::newRow("default value") << kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n@=\"d\"\n"
                                   << k << "" << uint(kind::String) << utf16("d");
    // Root, key path and value name are all compared without case. Doubled and trailing separators
    // collapse, so this section is the same key.
    QTest::newRow("case of key and name, doubled separators")
        << kHead + "[hkey_current_user\\SOFTWARE\\\\morvela\\]\n\"drukujramki\"=dword:00000000\n"
        << k << "DrukujRamki" << uint(kind::Integer) << hex("00000000");
    // For repeated lines the one read last wins, even when the key's section appears twice around
    // another key, so the expected value is 3.
    QTest::newRow("last occurrence holds")
        << kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n\"A\"=dword:1\n\"A\"=dword:2\n\n"
                   "[HKEY_CURRENT_USER\\Software\\Other]\n\"A\"=dword:9\n\n"
                   "[HKEY_CURRENT_USER\\Software\\Morvela]\n\"A\"=dword:3\n"
        << k << "A" << uint(kind::Integer) << hex("03000000");
    // CRLF endings, a blank line before the header, comments starting with ';' (also indented),
    // and blanks after a value are all accepted.
    QTest::newRow("CRLF, comments and blanks")
        << QByteArray("\r\nWindows Registry Editor Version 5.00\r\n; note\r\n\r\n"
                      "[HKEY_CURRENT_USER\\Software\\Morvela]\r\n  ; inner note\r\n\"A\"=\"x\"  \r\n")
        << k << "A" << uint(kind::String) << utf16("x");
    // A UTF-8 byte order mark is skipped only at the very start of the file; the row about a mark
    // before a value shows it is refused anywhere else.
    QTest::newRow("UTF-8 with BOM") << "\xef\xbb\xbf" + kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n\"A\"=\"ó\"\n"
                                    << k << "A" << uint(kind::String) << utf16(QStringLiteral("ó"));
    {
        // This builds the file as the platform's exporter writes it: the FF FE mark, then each
        // UTF-16 code unit low byte first. Both the value name and the text are non-ASCII.
        const QString text = QString::fromUtf8(kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\r\n\"Ą\"=\"ł\"\r\n");
        QByteArray le("\xff\xfe", 2);
        for (QChar c : text)
            le.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        QTest::newRow("UTF-16LE as exported") << le << k << QStringLiteral("Ą") << uint(kind::String)
                                              << utf16(QStringLiteral("ł"));
    }
}

// A row passes only if the file parses, the value is found, and both its kind and its bytes match.
void TestRegFile::readsValues()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(uint, kind);
    QFETCH(QByteArray, data);

    const RegFile f = RegFile::parse(file);
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const RegistryValue *v = f.value(key, name);
    QVERIFY(v);
    QCOMPARE(v->kind, kind);
    // Comparing hex strings makes a mismatch print readable bytes.
    QCOMPARE(v->data.toHex(), data.toHex());
}

// Every row must make the parse fail.
void TestRegFile::rejectsMalformed_data()
{
    QTest::addColumn<QByteArray>("file");
    const QByteArray sec = "[HKEY_CURRENT_USER\\Software\\Morvela]\n";
    QTest::newRow("no header") << sec + "\"A\"=\"x\"\n";
    QTest::newRow("old header") << "REGEDIT4\n\n" + sec;
    QTest::newRow("value before any key") << kHead + "\"A\"=\"x\"\n";
    // A key path must begin with one of the roots.
    QTest::newRow("key without root") << kHead + "[Software\\Morvela]\n";
    QTest::newRow("key line not closed") << kHead + "[HKEY_CURRENT_USER\\Software\n";
    // Deletion lines, for a key or a value, are refused rather than applied.
    QTest::newRow("key deletion") << kHead + "[-HKEY_CURRENT_USER\\Software\\Morvela]\n";
    QTest::newRow("value deletion") << kHead + sec + "\"A\"=-\n";
    QTest::newRow("unterminated string") << kHead + sec + "\"A\"=\"x\n";
    QTest::newRow("text after string") << kHead + sec + "\"A\"=\"x\" y\n";
    QTest::newRow("name without quotes") << kHead + sec + "A=\"x\"\n";
    QTest::newRow("no equals sign") << kHead + sec + "\"A\" \"x\"\n";
    // A dword takes at most eight hex digits.
    QTest::newRow("dword too long") << kHead + sec + "\"A\"=dword:123456789\n";
    QTest::newRow("dword not hex") << kHead + sec + "\"A\"=dword:12g4\n";
    // Each listed byte has one or two digits.
    QTest::newRow("hex byte too long") << kHead + sec + "\"A\"=hex:123\n";
    QTest::newRow("hex empty byte") << kHead + sec + "\"A\"=hex:12,,34\n";
    QTest::newRow("hex blank inside a byte") << kHead + sec + "\"A\"=hex:12,3 4\n";
    QTest::newRow("hex comma alone") << kHead + sec + "\"A\"=hex: ,\n";
    QTest::newRow("hex kind not closed") << kHead + sec + "\"A\"=hex(2:00\n";
    // The line ends in a continuation, but no line follows.
    QTest::newRow("hex continues past end") << kHead + sec + "\"A\"=hex:12,\\\n";
    QTest::newRow("invalid UTF-8") << kHead + sec + "\"A\"=\"\xc3\x28\"\n";
    // The explicit length of 11 keeps the NUL byte and the text after it in the array.
    QTest::newRow("NUL byte") << kHead + sec + QByteArray("\"A\"=\"a\0b\"\n", 11);
    QTest::newRow("byte order mark before a value") << kHead + sec + "\xef\xbb\xbf\"A\"=\"x\"\n";
}

// The key line in most rows comes before the error. Checking that the key is still absent shows a
// failed parse keeps nothing it read.
void TestRegFile::rejectsMalformed()
{
    QFETCH(QByteArray, file);
    const RegFile f = RegFile::parse(file);
    QVERIFY(!f.ok());
    QVERIFY(!f.error().isEmpty());
    QVERIFY(!f.keyExists(QStringLiteral("HKEY_CURRENT_USER\\Software\\Morvela")));
}

// An empty or whitespace-only file is a valid store with no keys, not even the root. withValue
// returns the complete new file, which starts with the header.
void TestRegFile::blankFileIsEmptyStore()
{
    for (const QByteArray &bytes : {QByteArray(), QByteArray("\n \r\n\t\n")}) {
        const RegFile f = RegFile::parse(bytes);
        QVERIFY(f.ok());
        QVERIFY(!f.keyExists(QStringLiteral("HKEY_CURRENT_USER")));
        // Writing into it gives a well-formed file, header first.
        const QByteArray out = f.withValue(QStringLiteral("HKEY_CURRENT_USER\\A"), QStringLiteral("x"),
                                           registry::integerValue(1));
        QVERIFY(out.startsWith("Windows Registry Editor Version 5.00\n"));
        // The written output must parse and hold the value.
        QVERIFY(RegFile::parse(out).value(QStringLiteral("HKEY_CURRENT_USER\\A"), QStringLiteral("x")));
    }
}

// A section line makes each of its ancestors exist. Matching is by whole path components, so "Oth"
// is not a key even though it is a prefix of "Other".
void TestRegFile::keysExistWithTheirAncestors()
{
    const RegFile f = RegFile::parse(kHead + "[HKEY_CURRENT_USER\\Software\\Other\\Deep]\n");
    QVERIFY(f.ok());
    QVERIFY(f.keyExists(QStringLiteral("HKEY_CURRENT_USER\\Software\\Other\\Deep")));
    // Case and doubled separators are ignored for ancestors as well.
    QVERIFY(f.keyExists(QStringLiteral("HKEY_CURRENT_USER\\software\\\\OTHER")));
    QVERIFY(f.keyExists(QStringLiteral("HKEY_CURRENT_USER")));
    QVERIFY(!f.keyExists(QStringLiteral("HKEY_CURRENT_USER\\Software\\Oth")));
    QVERIFY(!f.keyExists(QStringLiteral("HKEY_CURRENT_USER\\Software\\Morvela")));
}

void TestRegFile::deepKeyCostsLinearMemory()
{
    // A 20 KB file with one key 10,000 levels deep. Keeping every ancestor path as a string
    // of its own cost about half a gigabyte here.
    constexpr int depth = 10000;
    // Each level adds two bytes ("\k"), so the key line is about 20 KB.
    QByteArray file = kHead + "[HKEY_CURRENT_USER";
    for (int i = 0; i < depth; ++i)
        file += "\\k";
    file += "]\n\"A\"=dword:1\n";
    QString deepest = QStringLiteral("HKEY_CURRENT_USER");
    for (int i = 0; i < depth; ++i)
        deepest += QStringLiteral("\\k");

    // The lambda throws if the parse goes wrong. The test takes a negative result from
    // peakGrowthKiB to mean it did not finish.
    const long grewKiB = testenv::peakGrowthKiB([&] {
        const RegFile f = RegFile::parse(file);
        if (!f.ok() || !f.keyExists(deepest) || !f.value(deepest, QStringLiteral("A")))
            throw std::runtime_error("deep key not read");
    });
    QVERIFY2(grewKiB >= 0, "parsing did not finish");
    // The limit is 16 MiB for a 20 KB file.
    QVERIFY2(grewKiB < 16 * 1024, qPrintable(QStringLiteral("parsing took %1 KiB").arg(grewKiB)));

    const RegFile f = RegFile::parse(file);
    // Dropping the last "\k" gives the parent, which must exist.
    QVERIFY(f.keyExists(deepest.left(deepest.size() - 2)));
    // Ancestors at any depth are matched without case.
    QVERIFY(f.keyExists(QStringLiteral("hkey_current_user\\K\\k")));
    // One level below the deepest key does not exist.
    QVERIFY(!f.keyExists(deepest + QStringLiteral("\\k")));
    // "kk" is not a key, although a key "k" exists at that level.
    QVERIFY(!f.keyExists(QStringLiteral("HKEY_CURRENT_USER\\k\\kk")));
}

// A line of many megabytes, of each kind a line can be: reading it costs a few times the
// file's size, not ten times and more.
void TestRegFile::longLineCostsLinearMemory_data()
{
    // 16 << 20 is 16777216 bytes, 16 MiB per long line.
    constexpr int size = 16 << 20;
    QTest::addColumn<QByteArray>("file");
    // "ok" is whether the parse is expected to succeed; the failing rows check that memory stays
    // bounded on the error path too.
    QTest::addColumn<bool>("ok");
    const QByteArray key = kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n";
    QTest::newRow("text value") << key + "\"A\"=\"" + QByteArray(size, 'x') + "\"\n" << true;
    // Each of the 8 Mi 'x' becomes two backslashes: 16 MiB of text that decodes to 8 Mi
    // backslashes.
    QTest::newRow("text value with escapes")
        << key + "\"A\"=\"" + QByteArray(size / 2, 'x').replace("x", "\\\\") + "\"\n"
        << true;
    // Doubling "41," (3 bytes) stops at 3·2^23 = 25165824 bytes, the first size at or above 16 MiB
    // (3·2^22 = 12582912 is below). That is 8388608 bytes of value.
    QByteArray hex = "41,";
    while (hex.size() < size)
        hex += hex;
    // "42" ends the list without a trailing comma.
    QTest::newRow("hex value") << key + "\"A\"=hex:" + hex + "42\n" << true;
    // replace changes hex itself. Every twelve bytes gain a continuation, about 700000 lines, and
    // the bad-hex row below also uses this continued form.
    QTest::newRow("hex value in lines") << key + "\"A\"=hex:"
                                               + hex.replace("41,41,41,41,41,41,41,41,41,41,41,41,",
                                                             "41,41,41,41,41,41,41,41,41,41,41,41,\\\n  ")
                                               + "42\n"
                                        << true;
    QTest::newRow("key") << kHead + "[HKEY_CURRENT_USER\\" + QByteArray(size, 'k') + "]\n" << true;
    QTest::newRow("comment") << key + ";" + QByteArray(size, 'c') + "\n" << true;
    QTest::newRow("value name") << key + "\"" + QByteArray(size, 'n') + "\"=dword:1\n" << true;
    // The closing quote never comes, so the parse must fail after reading the whole line.
    QTest::newRow("unclosed text") << key + "\"A\"=\"" + QByteArray(size, 'x') + "\n" << false;
    // "zz" at the very end fails only after every earlier byte has been read.
    QTest::newRow("bad hex") << key + "\"A\"=hex:" + hex + "zz\n" << false;
}

// Under AddressSanitizer the measured growth is not comparable, so the test is skipped. The first
// check covers GCC's macro, the second Clang's __has_feature.
void TestRegFile::longLineCostsLinearMemory()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer's allocator adds to every block and keeps freed memory aside");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    QSKIP("AddressSanitizer's allocator adds to every block and keeps freed memory aside");
#endif
#endif
    QFETCH(QByteArray, file);
    QFETCH(bool, ok);
    const long grewKiB = testenv::peakGrowthKiB([&] {
        if (RegFile::parse(file).ok() != ok)
            throw std::runtime_error("not read as expected");
    });
    QVERIFY2(grewKiB >= 0, "parsing did not finish as expected");
    // The decoded lines alone take twice the file; reading one used to take up to twelve times.
    const long fileKiB = long(file.size() / 1024);
    // The bound is five times the file. For the 16 MiB text row, about 16384 KiB of file allows
    // less than 81920 KiB of growth.
    QVERIFY2(grewKiB < 5 * fileKiB,
             qPrintable(QStringLiteral("a file of %1 KiB took %2 KiB").arg(fileKiB).arg(grewKiB)));
}

// "line" is checked against the fourth output line, after the header, the blank line and the key
// line.
void TestRegFile::writtenValuesReadBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("kind");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("line"); // the first line written, after the name

    QTest::newRow("plain string") << "SzablonWydruju" << uint(kind::String) << utf16("recepta02.fr3")
                                  << QByteArray("\"SzablonWydruju\"=\"recepta02.fr3\"");
    // Quotes and backslashes are escaped in both the name and the text, while the Polish letters
    // are written as UTF-8.
    QTest::newRow("quotes, backslashes, Polish letters")
        << "Stopka \"x\"" << uint(kind::String) << utf16(QStringLiteral("\"Zakład\" C:\\a\\ <br>"))
        << QByteArray("\"Stopka \\\"x\\\"\"=\"\\\"Zakład\\\" C:\\\\a\\\\ <br>\"");
    // An empty string is the UTF-16 NUL alone and is written as "".
    QTest::newRow("empty string") << "A" << uint(kind::String) << utf16("") << QByteArray("\"A\"=\"\"");
    QTest::newRow("default value name") << "" << uint(kind::String) << utf16("v") << QByteArray("@=\"v\"");
    // Text holding a line break cannot be quoted, so the raw bytes are written under kind 1.
    QTest::newRow("line break in string") << "A" << uint(kind::String) << utf16("a\nb")
                                          << QByteArray("\"A\"=hex(1):61,00,0a,00,62,00,00,00");
    // An embedded NUL also forces the hex(1) form, so that the bytes after it survive.
    QTest::newRow("NUL inside string") << "A" << uint(kind::String) << hex("410000004200") + QByteArray(2, 0)
                                       << QByteArray("\"A\"=hex(1):41,00,00,00,42,00,00,00");
    // A string with no bytes at all, not even a NUL, is not the same as "", so it is written as an
    // empty hex(1) list.
    QTest::newRow("string with no data") << "A" << uint(kind::String) << QByteArray() << QByteArray("\"A\"=hex(1):");
    // Four bytes of Integer take the dword form, eight digits, low byte last.
    QTest::newRow("dword") << "DrukujRamki" << uint(kind::Integer) << hex("01000000")
                           << QByteArray("\"DrukujRamki\"=dword:00000001");
    // An Integer that is not four bytes long cannot be a dword, so it is written as hex(4).
    QTest::newRow("short dword") << "A" << uint(kind::Integer) << hex("05") << QByteArray("\"A\"=hex(4):05");
    // ExpandString is always written as hex(2).
    QTest::newRow("expandable") << "A" << uint(kind::ExpandString) << utf16("%X%")
                                << QByteArray("\"A\"=hex(2):25,00,58,00,25,00,00,00");
    // Long data is wrapped; the loop below checks that no line is longer than 80 characters.
    QTest::newRow("long binary wraps") << "A" << uint(kind::Binary) << QByteArray(100, '\x7f')
                                       << QByteArray("\"A\"=hex:7f,7f,");
    // Any other kind is written as its number in hex within the parentheses.
    QTest::newRow("odd kind") << "A" << uint(0x12345678) << hex("00") << QByteArray("\"A\"=hex(12345678):00");
}

// The value is written into an empty RegFile, the line shape is checked, and the output is parsed
// back for the same kind and bytes.
void TestRegFile::writtenValuesReadBack()
{
    QFETCH(QString, name);
    QFETCH(uint, kind);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, line);

    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Morvela");
    const RegistryValue value{kind, data};
    const QByteArray out = RegFile().withValue(key, name, value);
    // A file written from nothing uses LF endings, so splitting on '\n' gives its lines.
    const QList<QByteArray> lines = out.split('\n');
    QVERIFY(lines.size() > 3);
    QVERIFY2(lines[3].startsWith(line), lines[3].constData());
    for (const QByteArray &l : lines)
        QVERIFY2(l.size() <= 80, l.constData());

    const RegFile back = RegFile::parse(out);
    QVERIFY2(back.ok(), qPrintable(back.error()));
    const RegistryValue *v = back.value(key, name);
    QVERIFY(v);
    QCOMPARE(v->kind, kind);
    QCOMPARE(v->data.toHex(), data.toHex());
}

// This file uses CRLF, continuations and comments. A change must alter only the value's own lines
// and write any new ones with CRLF.
void TestRegFile::changeLeavesOtherLinesAlone()
{
    const QByteArray before =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
        "\"Keep\"=hex(2):41,00,\\\r\n"
        "    00,00\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Morvela]\r\n"
        "; set by hand\r\n"
        "\"DrukujRamki\"=hex:01,02,03,\\\r\n"
        "  04,05\r\n"
        "\"StopkaDrukarni\"=\"x\"\r\n"
        "; trailing note\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Zeta]\r\n"
        "@=\"z\"\r\n";
    const RegFile f = RegFile::parse(before);
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Morvela");

    // A value of another kind is replaced, all its lines with it.
    QByteArray expected = before;
    // The value is found by a name in another case, yet the rewritten line keeps the spelling
    // already in the file. Both continued lines go with it.
    expected.replace("\"DrukujRamki\"=hex:01,02,03,\\\r\n  04,05\r\n", "\"DrukujRamki\"=dword:00000000\r\n");
    QCOMPARE(f.withValue(key, QStringLiteral("drukujramki"), registry::integerValue(0)), expected);

    // A new value goes after the key's last value, before its trailing comment.
    expected = before;
    // The new value goes right after the last value line and before "; trailing note".
    expected.replace("\"StopkaDrukarni\"=\"x\"\r\n", "\"StopkaDrukarni\"=\"x\"\r\n\"Nowa\"=\"n\"\r\n");
    QCOMPARE(f.withValue(key, QStringLiteral("Nowa"), registry::stringValue(QStringLiteral("n"))), expected);
}

void TestRegFile::newKeyAndFirstFile()
{
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Morvela");
    // withKey writes the key with doubled and trailing separators removed: header, blank line, key
    // line, blank line.
    QCOMPARE(RegFile().withKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\\\Morvela\\\\")),
             QByteArray("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Morvela]\n\n"));

    // This file has no final newline. Adding a key first ends that line, then leaves one blank
    // line before the new section.
    const QByteArray other = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"A\"=\"b\"";
    QCOMPARE(RegFile::parse(other).withValue(key, QStringLiteral("A"), registry::integerValue(1)),
             other + "\n\n[HKEY_CURRENT_USER\\Software\\Morvela]\n\"A\"=dword:00000001\n");
    // A key that exists already is not added again.
    const QByteArray withKey = RegFile::parse(other).withKey(QStringLiteral("HKEY_CURRENT_USER\\software\\other"));
    // A key already present, in any case, returns the file unchanged.
    QCOMPARE(withKey, other);
}

QTEST_GUILESS_MAIN(TestRegFile)
#include "tst_RegFile.moc"
