// The current user's store on disk: where it lives, what reads and writes do to the file,
// how values of each kind read, and that nothing the user or another program keeps in the
// file is lost.
#include "registry/RegistryStore.h"

#include "FsShim.h"
#include "PeakMemory.h"
#include "TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using registry::RegistryError;
using registry::RegistryStore;

namespace {

// A path relative to the current user's root, with doubled and trailing separators. On disk it
// appears under HKEY_CURRENT_USER.
const QString kKey = QStringLiteral("Software\\\\Morvela\\\\"); // as the program passes it
const QByteArray kHead = "Windows Registry Editor Version 5.00\n\n";

// The path follows the config home that init() sets up for each test, and the folder given to
// setStoreFolder.
QString storeFile() { return RegistryStore::defaultFilePath(); }

void putFile(const QByteArray &bytes) { testenv::writeFile(storeFile(), bytes); }
QByteArray fileBytes() { return testenv::readFile(storeFile()); }

// The tests expect an empty string when the call throws no RegistryError, and the error's message
// when it does.
template <typename F> QString errorOf(F &&call) { return testenv::errorOf<RegistryError>(call); }

// A well-formed settings file of exactly `size` bytes: DrukujRamki set, and a long footer.
QByteArray settingsOfSize(qint64 size)
{
    QByteArray bytes =
        kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n\"DrukujRamki\"=dword:00000001\n\"StopkaDrukarni\"=\"";
    const QByteArray end = "\"\n";
    // Padding = size − prefix − 2 for the closing quote and newline.
    bytes += QByteArray(qsizetype(size) - bytes.size() - end.size(), 'x') + end;
    return bytes;
}

// Makes a folder refuse new files for the life of the object: by its mode, or, for root,
// whom the mode does not stop, by the immutable attribute.
class ReadOnlyFolder {
public:
    // The mode goes first. Only if a file can still be created there (as root) is chattr +i tried,
    // and immutable_ records whether it worked.
    explicit ReadOnlyFolder(const QString &dir) : dir_(dir)
    {
        ::chmod(QFile::encodeName(dir_).constData(), 0555);
        if (writable() && QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), dir_}) == 0)
            immutable_ = true;
    }
    // The attribute is removed before chmod, which would fail on an immutable folder. The mode is
    // then set to 0755 whatever it was before.
    ~ReadOnlyFolder()
    {
        if (immutable_)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), dir_});
        ::chmod(QFile::encodeName(dir_).constData(), 0755);
    }
    // This tests by actually creating a file. Callers skip their test when the folder still takes
    // one.
    bool writable() const
    {
        QFile probe(dir_ + QStringLiteral("/probe"));
        if (!probe.open(QIODevice::WriteOnly))
            return false;
        probe.remove();
        return true;
    }

private:
    QString dir_;
    bool immutable_ = false;
};

} // namespace

class TestRegistryStore : public QObject {
    Q_OBJECT
private slots:
    // The store's folder is the program's name, which the program passes in.
    void initTestCase() { RegistryStore::setStoreFolder(QStringLiteral("Morvela")); }
    // Each test gets a fresh config home, and cleanup() drops it, so no test sees another's file.
    void init() { home_ = std::make_unique<testenv::ScopedConfigHome>(); }
    void cleanup() { home_.reset(); }

    void fileLivesInConfigHome();
    void readsNeverCreateAnything();
    void firstWriteCreatesTheOneKey();
    void readBool_data();
    void readBool();
    void readString_data();
    void readString();
    void writesReplaceAnyKindAndReadBack();
    void otherProgramsKeysSurviveWrites();
    void unparseableFileIsNeverOverwritten();
    void unreadableFileIsNeverOverwritten();
    void failedWriteKeepsTheFile();
    void anotherProgramsWriteIsSeen();
    void linkedFileStaysALink();
    void oversizedFileIsNotRead();
    void oversizedFileIsSetAside();
    void oversizedFileThatCannotBeMovedStays();
    void oversizedFileIsSetAsideOnce();
    void concurrentWritersLoseNothing();
    void killedWritesLeaveNoTemporaryFiles();
    void diskWithoutPermissions_data();
    void diskWithoutPermissions();

private:
    std::unique_ptr<testenv::ScopedConfigHome> home_;
};

void TestRegistryStore::fileLivesInConfigHome()
{
    // The file is registry.reg in the store folder under the config home.
    QCOMPARE(storeFile(), home_->path() + QStringLiteral("/Morvela/registry.reg"));
    {
        // The variable is saved here and restored below, since the tests that follow rely on it.
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(RegistryStore::defaultFilePath(), QDir::homePath() + QStringLiteral("/.config/Morvela/registry.reg"));
        // A relative XDG_CONFIG_HOME is ignored and ~/.config used instead.
        qputenv("XDG_CONFIG_HOME", "relative/dir"); // not absolute: ignored
        QCOMPARE(RegistryStore::defaultFilePath(), QDir::homePath() + QStringLiteral("/.config/Morvela/registry.reg"));
        qputenv("XDG_CONFIG_HOME", saved);
    }
    // Without a folder passed in, the application's name.
    RegistryStore::setStoreFolder(QString());
    QCOMPARE(storeFile(), home_->path() + u'/' + QCoreApplication::applicationName() + QStringLiteral("/registry.reg"));
    RegistryStore::setStoreFolder(QStringLiteral("Inny"));
    QCOMPARE(storeFile(), home_->path() + QStringLiteral("/Inny/registry.reg"));
    RegistryStore::setStoreFolder(QStringLiteral("Morvela"));
}

void TestRegistryStore::readsNeverCreateAnything()
{
    RegistryStore reg;
    QVERIFY(!reg.keyExists(kKey));
    // Opening without create fails, and no current key is left set.
    QVERIFY(!reg.openKey(kKey, false));
    QVERIFY(!reg.hasCurrentKey());
    QVERIFY(!reg.valueExists(QStringLiteral("DrukujRamki")));
    QCOMPARE(reg.readString(QStringLiteral("SzablonWydruju")), QString());
    // None of these reads creates the store folder.
    QVERIFY(!QFileInfo::exists(home_->path() + QStringLiteral("/Morvela")));

    // A write without an open key stores nothing.
    QCOMPARE(errorOf([&] { reg.writeBool(QStringLiteral("DrukujRamki"), true); }),
             QStringLiteral("Failed to set data for 'DrukujRamki'"));
    // A write with no open key throws and leaves no file behind.
    QVERIFY(!QFileInfo::exists(storeFile()));
}

void TestRegistryStore::firstWriteCreatesTheOneKey()
{
    {
        RegistryStore reg;
        QVERIFY(reg.openKey(kKey, true));
        reg.writeBool(QStringLiteral("DrukujRamki"), false);
        reg.closeKey();
    }
    // The first write produces exactly this: LF endings, then a blank line after the key's values.
    QCOMPARE(fileBytes(), kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n\"DrukujRamki\"=dword:00000000\n\n");
    // Other users get neither read nor write permission on the file.
    QCOMPARE(QFileInfo(storeFile()).permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::Permissions());

    // Every spelling of the path names the same key.
    for (const QString &path : {QStringLiteral("Software\\Morvela"), QStringLiteral("\\software\\MORVELA\\"),
                                QStringLiteral("Software\\\\Morvela\\\\")}) {
        RegistryStore reg;
        QVERIFY(reg.keyExists(path));
        QVERIFY(reg.openKey(path, false));
        QVERIFY(reg.valueExists(QStringLiteral("DrukujRamki")));
        QVERIFY(!reg.readBool(QStringLiteral("DrukujRamki")));
        QVERIFY(!reg.valueExists(QStringLiteral("LinieRozdzielajace")));
    }
    RegistryStore reg;
    // A written key makes its ancestors exist too.
    QVERIFY(reg.keyExists(QStringLiteral("Software")));
    QVERIFY(!reg.keyExists(QStringLiteral("Software\\Morvela\\Sub")));
    // With create set, a missing subkey is made and exists at once.
    QVERIFY(reg.openKey(QStringLiteral("Software\\Morvela\\Sub"), true));
    QVERIFY(reg.keyExists(QStringLiteral("Software\\Morvela\\Sub")));
}

void TestRegistryStore::readBool_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("error");

    // The rows show that the error depends on length: data of four bytes or fewer, of a kind other
    // than Integer, gives "Invalid data type". Anything longer ("true" is 10 bytes, a 64-bit
    // integer 8) gives "Failed to get data".
    const QString invalid = QStringLiteral("Invalid data type for 'DrukujRamki'");
    const QString failed = QStringLiteral("Failed to get data for 'DrukujRamki'");
    // Any non-zero dword reads as true, ffffffff included.
    QTest::newRow("5") << QByteArray("\"DrukujRamki\"=dword:00000005") << true << QString();
    QTest::newRow("0") << QByteArray("\"DrukujRamki\"=dword:00000000") << false << QString();
    QTest::newRow("ffffffff") << QByteArray("\"DrukujRamki\"=dword:ffffffff") << true << QString();
    // An Integer of one byte still reads, and the name is matched without case.
    QTest::newRow("integer of one byte") << QByteArray("\"drukujramki\"=hex(4):01") << true << QString();
    QTest::newRow("string \"1\", 4 bytes") << QByteArray("\"DrukujRamki\"=\"1\"") << false << invalid;
    QTest::newRow("string \"true\", 10 bytes") << QByteArray("\"DrukujRamki\"=\"true\"") << false << failed;
    QTest::newRow("empty string") << QByteArray("\"DrukujRamki\"=\"\"") << false << invalid;
    QTest::newRow("binary of 4 bytes") << QByteArray("\"DrukujRamki\"=hex:01,00,00,00") << false << invalid;
    QTest::newRow("big-endian integer") << QByteArray("\"DrukujRamki\"=hex(5):00,00,00,01") << false << invalid;
    QTest::newRow("none, no data") << QByteArray("\"DrukujRamki\"=hex(0):") << false << invalid;
    QTest::newRow("64-bit integer") << QByteArray("\"DrukujRamki\"=hex(b):01,00,00,00,00,00,00,00") << false << failed;
}

void TestRegistryStore::readBool()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, expected);
    QFETCH(QString, error);

    putFile(kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n" + line + "\n");
    RegistryStore reg;
    QVERIFY(reg.openKey(kKey, false));
    QVERIFY(reg.valueExists(QStringLiteral("DrukujRamki")));
    // got starts as the opposite of the expected value, so a readBool that never assigned it
    // cannot pass.
    bool got = !expected;
    QCOMPARE(errorOf([&] { got = reg.readBool(QStringLiteral("DrukujRamki")); }), error);
    if (error.isEmpty())
        QCOMPARE(got, expected);
}

void TestRegistryStore::readString_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("error");

    const QString invalid = QStringLiteral("Invalid data type for 'StopkaDrukarni'");
    QTest::newRow("string") << QByteArray("\"StopkaDrukarni\"=\"Drukarnia <br>ul. Łąkowa 1\"")
                            << QStringLiteral("Drukarnia <br>ul. Łąkowa 1") << QString();
    QTest::newRow("empty string") << QByteArray("\"StopkaDrukarni\"=\"\"") << QString() << QString();
    QTest::newRow("no data at all") << QByteArray("\"StopkaDrukarni\"=hex(1):") << QString() << QString();
    // Text ends at the first NUL, so "B" is not returned.
    QTest::newRow("NUL inside ends the text")
        << QByteArray("\"StopkaDrukarni\"=hex(1):41,00,00,00,42,00,00,00") << QStringLiteral("A") << QString();
    // A lone last byte is dropped, and no terminating NUL is needed: 41,00,42,00,43 gives "AB".
    QTest::newRow("no terminating NUL, odd length")
        << QByteArray("\"StopkaDrukarni\"=hex(1):41,00,42,00,43") << QStringLiteral("AB") << QString();
    // hex(2) text comes back as stored, with no variables expanded.
    QTest::newRow("expandable, not expanded")
        << QByteArray("\"StopkaDrukarni\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00")
        << QStringLiteral("%HOME%") << QString();
    QTest::newRow("integer") << QByteArray("\"StopkaDrukarni\"=dword:00000001") << QString() << invalid;
    QTest::newRow("binary") << QByteArray("\"StopkaDrukarni\"=hex:41,00,00,00") << QString() << invalid;
    // Binary with no bytes reads as an empty string with no error, unlike the four-byte row above.
    QTest::newRow("binary with no data") << QByteArray("\"StopkaDrukarni\"=hex:") << QString() << QString();
}

void TestRegistryStore::readString()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    QFETCH(QString, error);

    putFile(kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n" + line + "\n");
    RegistryStore reg;
    QVERIFY(reg.openKey(kKey, false));
    // The "-" sentinel shows whether readString assigned anything at all.
    QString got = QStringLiteral("-");
    QCOMPARE(errorOf([&] { got = reg.readString(QStringLiteral("StopkaDrukarni")); }), error);
    if (error.isEmpty())
        QCOMPARE(got, expected);
}

void TestRegistryStore::writesReplaceAnyKindAndReadBack()
{
    // Each value starts out in the kind the other one needs, so both writes must change the kind.
    putFile(kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n\"DrukujRamki\"=\"true\"\n\"StopkaDrukarni\"=dword:7\n");
    RegistryStore reg;
    QVERIFY(reg.openKey(kKey, true));
    reg.writeBool(QStringLiteral("DrukujRamki"), true);
    reg.writeString(QStringLiteral("StopkaDrukarni"), QString());
    reg.writeString(QStringLiteral("SzablonWydruju"), QStringLiteral("C:\\Szablony\\\"nowy\" wzór.fr3"));
    QVERIFY(reg.readBool(QStringLiteral("DrukujRamki")));
    QVERIFY(reg.valueExists(QStringLiteral("StopkaDrukarni")));
    QCOMPARE(reg.readString(QStringLiteral("StopkaDrukarni")), QString());
    QCOMPARE(reg.readString(QStringLiteral("SzablonWydruju")), QStringLiteral("C:\\Szablony\\\"nowy\" wzór.fr3"));
    // An empty string is stored as one UTF-16 NUL, two zero bytes.
    QCOMPARE(reg.readValue(QStringLiteral("StopkaDrukarni")).data, QByteArray(2, '\0')); // its NUL
    // The replaced values keep their lines, and the new value is added after them.
    QCOMPARE(fileBytes(), kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n"
                                  "\"DrukujRamki\"=dword:00000001\n"
                                  "\"StopkaDrukarni\"=\"\"\n"
                                  "\"SzablonWydruju\"=\"C:\\\\Szablony\\\\\\\"nowy\\\" wzór.fr3\"\n");
    // Nothing else is left in the folder (no temporary files).
    QCOMPARE(QDir(QFileInfo(storeFile()).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("registry.reg")});
}

// Other programs' keys, a comment, continued lines and CRLF endings must all come out byte for
// byte.
void TestRegistryStore::otherProgramsKeysSurviveWrites()
{
    const QByteArray others =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; kept by hand\r\n"
        "[HKEY_CURRENT_USER\\Software\\Inny Program\\Ustawienia]\r\n"
        "\"Okno\"=hex:00,11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee,ff,00,11,22,33,44,55,66,77,88,99,\\\r\n"
        "  aa,bb\r\n"
        "\"Ścieżka\"=hex(2):25,00,41,00,25,00,00,00\r\n"
        "@=\"domyślna\"\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Cudzy]\r\n"
        "\"Lista\"=hex(7):61,00,00,00,00,00\r\n";
    putFile(others);
    {
        RegistryStore reg;
        QVERIFY(reg.openKey(kKey, true));
        reg.writeBool(QStringLiteral("SkladajWBloczki"), false);
        reg.writeString(QStringLiteral("StopkaDrukarni"), QStringLiteral("x"));
        reg.writeBool(QStringLiteral("SkladajWBloczki"), true);
    }
    // The new section is added after a blank line, in CRLF. SkladajWBloczki appears once, with its
    // last value.
    QCOMPARE(fileBytes(), others + "\r\n[HKEY_CURRENT_USER\\Software\\Morvela]\r\n"
                                   "\"SkladajWBloczki\"=dword:00000001\r\n"
                                   "\"StopkaDrukarni\"=\"x\"\r\n\r\n");
}

void TestRegistryStore::unparseableFileIsNeverOverwritten()
{
    // Only the other key's unterminated string is broken, yet the whole file is refused, the
    // program's key included.
    const QByteArray broken = kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n\"DrukujRamki\"=dword:0\n"
                                      "[HKEY_CURRENT_USER\\Software\\Inny]\n\"Wazne\"=\"niedomkniete\n";
    putFile(broken);
    RegistryStore reg;
    QVERIFY(!reg.keyExists(kKey)); // reads fall back to their defaults
    QVERIFY(!reg.openKey(kKey, false));
    // Even with create set, the key is not made over a file that does not parse.
    QVERIFY(!reg.openKey(kKey, true));
    QCOMPARE(errorOf([&] { reg.writeBool(QStringLiteral("DrukujRamki"), true); }),
             QStringLiteral("Failed to set data for 'DrukujRamki'"));
    QCOMPARE(fileBytes(), broken);

    // Broken while a key is open: the write fails all the same.
    putFile(kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n");
    QVERIFY(reg.openKey(kKey, false));
    putFile(broken);
    QVERIFY(!reg.valueExists(QStringLiteral("DrukujRamki")));
    QCOMPARE(errorOf([&] { reg.writeString(QStringLiteral("StopkaDrukarni"), QStringLiteral("a")); }),
             QStringLiteral("Failed to set data for 'StopkaDrukarni'"));
    QCOMPARE(fileBytes(), broken);
}

void TestRegistryStore::unreadableFileIsNeverOverwritten()
{
    // A folder where the file should be: nothing to read, nothing replaced.
    QVERIFY(QDir().mkpath(storeFile()));
    RegistryStore reg;
    QVERIFY(!reg.keyExists(kKey));
    QVERIFY(!reg.openKey(kKey, true));
    QVERIFY(QFileInfo(storeFile()).isDir());

    // A pipe in its place: no read may wait for a writer.
    QVERIFY(QDir(storeFile()).removeRecursively());
    // Opening a FIFO for reading blocks until a writer opens it, so the store must not open it
    // that way. The FIFO must still be there afterwards.
    QCOMPARE(::mkfifo(QFile::encodeName(storeFile()).constData(), 0600), 0);
    QVERIFY(!reg.keyExists(kKey));
    QVERIFY(!reg.openKey(kKey, true));
    QVERIFY(QFileInfo(storeFile()).isFile() == false && QFileInfo::exists(storeFile()));
}

void TestRegistryStore::failedWriteKeepsTheFile()
{
    const QByteArray before = kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n\"DrukujRamki\"=dword:00000001\n";
    putFile(before);
    const QString dir = QFileInfo(storeFile()).absolutePath();
    {
        // With the folder taking no new files, the write is expected to fail and the file to stay
        // as it was.
        ReadOnlyFolder readOnly(dir);
        if (readOnly.writable())
            QSKIP("the folder cannot be made read-only here");
        RegistryStore reg;
        // The key already exists, so opening it needs no write.
        QVERIFY(reg.openKey(kKey, true));
        QCOMPARE(errorOf([&] { reg.writeBool(QStringLiteral("DrukujRamki"), false); }),
                 QStringLiteral("Failed to set data for 'DrukujRamki'"));
        // A key not yet in the file cannot be created.
        QVERIFY(!reg.openKey(QStringLiteral("Software\\Nowy"), true));
        QVERIFY(reg.readBool(QStringLiteral("DrukujRamki")));
    }
    // No temporary file is left in the folder either.
    QCOMPARE(fileBytes(), before);
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("registry.reg")});

    // No folder can be created: the first write fails.
    home_.reset();
    home_ = std::make_unique<testenv::ScopedConfigHome>();
    ReadOnlyFolder readOnlyHome(home_->path());
    if (readOnlyHome.writable())
        QSKIP("the folder cannot be made read-only here");
    RegistryStore reg;
    QVERIFY(!reg.openKey(kKey, true));
    QCOMPARE(errorOf([&] { reg.writeString(QStringLiteral("StopkaDrukarni"), QString()); }),
             QStringLiteral("Failed to set data for 'StopkaDrukarni'"));
}

void TestRegistryStore::anotherProgramsWriteIsSeen()
{
    const QByteArray a = kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n\"DrukujRamki\"=dword:00000001\n";
    const QByteArray b = kHead + "[HKEY_CURRENT_USER\\Software\\Morvela]\n\"DrukujRamki\"=dword:00000000\n";
    putFile(a);
    RegistryStore reg;
    QVERIFY(reg.openKey(kKey, false));
    QVERIFY(reg.readBool(QStringLiteral("DrukujRamki")));

    // Replaced by another file of the same size and the same times: only the inode tells.
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(storeFile()).constData(), &st), 0);
    const QString other = storeFile() + QStringLiteral(".new");
    {
        QFile f(other);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(other).constData(), times, 0), 0);
    // rename swaps in the new file under the same name, with a new inode.
    QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(storeFile()).constData()), 0);
    // The store must notice the swap and read the new value.
    QVERIFY(!reg.readBool(QStringLiteral("DrukujRamki")));

    // Edited in place by hand.
    {
        // Appending in place changes the size.
        QFile f(storeFile());
        QVERIFY(f.open(QIODevice::Append));
        f.write("\"StopkaDrukarni\"=\"ręcznie\"\n");
    }
    QCOMPARE(reg.readString(QStringLiteral("StopkaDrukarni")), QStringLiteral("ręcznie"));

    // Written by another access object.
    RegistryStore second;
    QVERIFY(second.openKey(kKey, false));
    // A second RegistryStore writes, and the first must see the change on its next read.
    second.writeBool(QStringLiteral("DrukujRamki"), true);
    QVERIFY(reg.readBool(QStringLiteral("DrukujRamki")));

    // Removed: the key is gone.
    QVERIFY(QFile::remove(storeFile()));
    QVERIFY(!reg.valueExists(QStringLiteral("DrukujRamki")));
    QVERIFY(!reg.keyExists(kKey));
}

// The store path is a symlink to a file elsewhere. After a write it is still a link, and the
// target holds the value.
void TestRegistryStore::linkedFileStaysALink()
{
    const QString real = home_->path() + QStringLiteral("/dotfiles/registry.reg");
    QVERIFY(QDir().mkpath(QFileInfo(real).absolutePath()));
    QVERIFY(QDir().mkpath(QFileInfo(storeFile()).absolutePath()));
    {
        QFile f(real);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kHead);
    }
    QVERIFY(QFile::link(real, storeFile()));
    RegistryStore reg;
    QVERIFY(reg.openKey(kKey, true));
    reg.writeBool(QStringLiteral("DrukujRamki"), true);
    QVERIFY(QFileInfo(storeFile()).isSymLink());
    QVERIFY(reg.readBool(QStringLiteral("DrukujRamki")));
    QFile f(real);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("\"DrukujRamki\"=dword:00000001"));
}

// A settings file far larger than the program writes is not read, nor held in memory: its
// keys look missing and writes leave it as it is. One of the largest size read still is.
void TestRegistryStore::oversizedFileIsNotRead()
{
    // A file of exactly kMaxFileSize is still read.
    putFile(settingsOfSize(RegistryStore::kMaxFileSize));
    {
        RegistryStore reg;
        QVERIFY(reg.openKey(kKey, false));
        QVERIFY(reg.readBool(QStringLiteral("DrukujRamki")));
    }
    // One byte more, and it is neither read nor overwritten.
    const QByteArray big = settingsOfSize(RegistryStore::kMaxFileSize + 1);
    putFile(big);
    RegistryStore reg;
    QVERIFY(!reg.keyExists(kKey));
    QVERIFY(!reg.openKey(kKey, true));
    QCOMPARE(errorOf([&] { reg.writeBool(QStringLiteral("DrukujRamki"), false); }),
             QStringLiteral("Failed to set data for 'DrukujRamki'"));
    QCOMPARE(fileBytes(), big);

    // 256 MB (of holes, quick to make): a read costs next to nothing.
    QCOMPARE(::truncate(QFile::encodeName(storeFile()).constData(), off_t(256) << 20), 0);
    // Finding the key throws and turns the growth negative. Under 16 MiB shows the file was not
    // loaded.
    const long growth = testenv::peakGrowthKiB([] {
        RegistryStore other;
        if (other.keyExists(kKey))
            throw 1;
    });
    QVERIFY2(growth >= 0 && growth < 16 * 1024, qPrintable(QString::number(growth)));
}

// Set aside under a name that says why, beside it, never over a file kept before; the store
// then starts afresh. A file of the largest size read stays where it is.
void TestRegistryStore::oversizedFileIsSetAside()
{
    putFile(settingsOfSize(RegistryStore::kMaxFileSize));
    RegistryStore reg;
    // At the limit, nothing is set aside and the file stays.
    RegistryStore::SetAside found = reg.setAsideOversized();
    QVERIFY(!found.oversized);
    QVERIFY(found.keptAs.isEmpty());
    QVERIFY(QFile::exists(storeFile()));

    const QByteArray first = settingsOfSize(RegistryStore::kMaxFileSize + 1);
    putFile(first);
    // The result reports that the file was too big, its size, and where it went.
    found = reg.setAsideOversized();
    QVERIFY(found.oversized);
    QCOMPARE(found.size, RegistryStore::kMaxFileSize + 1);
    // The kept name is the store path + ".za-duzy-" + yyyy-MM-dd + "-" + HHmmss.
    const QRegularExpression named(
        QStringLiteral("^%1\\.za-duzy-\\d{4}-\\d\\d-\\d\\d-\\d{6}$").arg(QRegularExpression::escape(storeFile())));
    QVERIFY2(named.match(found.keptAs).hasMatch(), qPrintable(found.keptAs));
    QCOMPARE(testenv::readFile(found.keptAs), first);
    // Once the old file is gone, the store starts empty and none of the old values come back.
    QVERIFY(!QFile::exists(storeFile()));
    QVERIFY(reg.openKey(kKey, true));
    reg.writeBool(QStringLiteral("SkladajWBloczki"), true);
    QVERIFY(reg.readBool(QStringLiteral("SkladajWBloczki")));
    QVERIFY(!reg.valueExists(QStringLiteral("DrukujRamki")));
    reg.closeKey();

    // The names of the next seconds taken by files kept before: another name, and every
    // earlier file as it was.
    QStringList earlier;
    const QDateTime now = QDateTime::currentDateTime();
    // Names for this second and the nine after it are taken, so any timestamp the next call could
    // use already exists.
    for (int second = 0; second < 10; ++second) {
        earlier << storeFile() + QStringLiteral(".za-duzy-")
                       + now.addSecs(second).toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
        testenv::writeFile(earlier.last(), "kept before");
    }
    const QByteArray second = settingsOfSize(RegistryStore::kMaxFileSize + 2);
    putFile(second);
    found = reg.setAsideOversized();
    // With those names taken, the test expects the chosen name to end in "-2", and each earlier
    // file to be unchanged.
    QVERIFY2(found.keptAs.endsWith(QStringLiteral("-2")), qPrintable(found.keptAs));
    QCOMPARE(testenv::readFile(found.keptAs), second);
    for (const QString &file : std::as_const(earlier))
        QCOMPARE(testenv::readFile(file), QByteArray("kept before"));

    // A link to a file elsewhere: the link is set aside, its target stays.
    const QString real = home_->path() + QStringLiteral("/dotfiles/registry.reg");
    testenv::writeFile(real, first);
    // The store path now links to a file elsewhere.
    QVERIFY(QFile::link(real, storeFile()));
    found = reg.setAsideOversized();
    QVERIFY(found.oversized);
    // The link itself is moved aside, its target keeps its bytes, and no link is left at the store
    // path.
    QVERIFY(QFileInfo(found.keptAs).isSymLink());
    QCOMPARE(testenv::readFile(real), first);
    QVERIFY(!QFileInfo::exists(storeFile()) && !QFileInfo(storeFile()).isSymLink());
}

// A folder that takes no changes: the file stays, unread, and the caller is told why.
void TestRegistryStore::oversizedFileThatCannotBeMovedStays()
{
    const QByteArray big = settingsOfSize(RegistryStore::kMaxFileSize + 1);
    putFile(big);
    ReadOnlyFolder readOnly(QFileInfo(storeFile()).absolutePath());
    if (readOnly.writable())
        QSKIP("the folder cannot be made read-only here");
    RegistryStore reg;
    const RegistryStore::SetAside found = reg.setAsideOversized();
    QVERIFY(found.oversized);
    QVERIFY(found.keptAs.isEmpty());
    // The file cannot be moved: no name is given, but an error explains why, and the file stays
    // unread.
    QVERIFY(!found.error.isEmpty());
    QCOMPARE(fileBytes(), big);
    QVERIFY(!reg.keyExists(kKey));
}

// Two instances of the program starting at once: the one that waited for the folder finds
// the file gone, and neither says it could not move it.
void TestRegistryStore::oversizedFileIsSetAsideOnce()
{
    putFile(settingsOfSize(RegistryStore::kMaxFileSize + 1));
    // The test takes an exclusive flock on the store folder, as another instance does while
    // setting the file aside.
    const int dirFd = ::open(QFile::encodeName(QFileInfo(storeFile()).absolutePath()).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(dirFd >= 0);
    QCOMPARE(::flock(dirFd, LOCK_EX), 0); // as the other instance's setting aside
    RegistryStore::SetAside found;
    // The thread's setAsideOversized is expected to wait for that lock.
    std::thread waiting([&found] {
        RegistryStore reg;
        found = reg.setAsideOversized();
    });
    // 200 ms gives the thread time to reach the lock.
    QTest::qWait(200);
    const QString keptByOther = storeFile() + QStringLiteral(".za-duzy-by-the-other");
    // The file is moved while the lock is held, so the waiting call finds no file.
    const bool movedByOther = QFile::rename(storeFile(), keptByOther);
    ::flock(dirFd, LOCK_UN);
    waiting.join();
    ::close(dirFd);
    QVERIFY(movedByOther);
    // The waiting call reports nothing: not oversized, no name and no error.
    QVERIFY(!found.oversized);
    QVERIFY(found.keptAs.isEmpty() && found.error.isEmpty());
    QVERIFY(QFile::exists(keptByOther));
}

// Four threads each make 25 writes, each through a new RegistryStore, to distinct names. All 100
// must be in the file afterwards, and no write may throw.
void TestRegistryStore::concurrentWritersLoseNothing()
{
    constexpr int kThreads = 4;
    constexpr int kWrites = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kWrites; ++i) {
                try {
                    RegistryStore reg;
                    // The result is not checked; a failure shows up as the throw from writeString.
                    reg.openKey(kKey, true);
                    reg.writeString(QStringLiteral("W%1_%2").arg(t).arg(i), QString::number(i));
                } catch (const RegistryError &) {
                    ++failures;
                }
            }
        });
    }
    for (auto &th : threads)
        th.join();
    QCOMPARE(failures.load(), 0);
    RegistryStore reg;
    QVERIFY(reg.openKey(kKey, false));
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kWrites; ++i)
            QCOMPARE(reg.readString(QStringLiteral("W%1_%2").arg(t).arg(i)), QString::number(i));
}

// Writers killed at any moment of a write: what one leaves is gone after the next write, and
// only our own temporary files go.
void TestRegistryStore::killedWritesLeaveNoTemporaryFiles()
{
    {
        RegistryStore reg;
        QVERIFY(reg.openKey(kKey, true));
        reg.writeString(QStringLiteral("A"), QStringLiteral("0"));
    }
    const QString dir = QFileInfo(storeFile()).absolutePath();
    // This name has the shape of the store's own temporary files and must be removed by the next
    // write.
    testenv::writeFile(dir + QStringLiteral("/.registry.reg.Ab12Cd"), "left by a killed write");
    // These two do not match that pattern (wrong suffix, another file's name) and must stay.
    testenv::writeFile(dir + QStringLiteral("/.registry.reg.bak"), "not ours");
    testenv::writeFile(dir + QStringLiteral("/.other.reg.Ab12Cd"), "not ours");

    // 20 children are killed after 2 ms up to 30.5 ms (2000 + 1500·19 µs), so writes are cut off
    // at many different points.
    for (int i = 0; i < 20; ++i) {
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        // The child writes in an endless loop until SIGKILL, so it never returns into the test.
        if (pid == 0) {
            RegistryStore reg;
            reg.openKey(kKey, true);
            for (int n = 0;; ++n)
                reg.writeString(QStringLiteral("A"), QString::number(n));
        }
        ::usleep(useconds_t(2000 + 1500 * i));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    RegistryStore reg;
    QVERIFY(reg.openKey(kKey, false));
    // This write is what removes the leftovers of killed writes.
    reg.writeString(QStringLiteral("B"), QStringLiteral("x"));
    const QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // Only our own kind of leftover is gone.
    QCOMPARE(left, (QStringList{QStringLiteral(".other.reg.Ab12Cd"), QStringLiteral(".registry.reg.bak"),
                                QStringLiteral("registry.reg")}));
    QCOMPARE(reg.readString(QStringLiteral("B")), QStringLiteral("x"));
    // A holds some number a child wrote, so no kill left the file unreadable.
    QVERIFY(!reg.readString(QStringLiteral("A")).isEmpty());
}

// A configuration folder on a disk that keeps no permissions (a FAT stick, a network share)
// refuses to set the file's mode: the settings are written all the same.
void TestRegistryStore::diskWithoutPermissions_data()
{
    QTest::addColumn<QString>("refusal");
    // Each row names the error that chmod is made to return.
    QTest::newRow("ENOSYS") << QStringLiteral("ENOSYS");
    QTest::newRow("EPERM") << QStringLiteral("EPERM");
}

void TestRegistryStore::diskWithoutPermissions()
{
    QFETCH(QString, refusal);
    // When runUnderShim returns false, the rest of the body does not run in this process.
    if (!fsshim::runUnderShim({QStringLiteral("MORVELA_SHIM_CHMOD=") + refusal}))
        return;
    {
        RegistryStore reg;
        reg.openKey(kKey, true);
        reg.writeString(QStringLiteral("SzablonWydruju"), QStringLiteral("recepta03.fr3"));
        reg.writeBool(QStringLiteral("DrukujRamki"), false);
    }
    RegistryStore reg;
    QVERIFY(reg.openKey(kKey, false));
    QCOMPARE(reg.readString(QStringLiteral("SzablonWydruju")), QStringLiteral("recepta03.fr3"));
    QVERIFY(!reg.readBool(QStringLiteral("DrukujRamki")));
    // The file was written even though setting its mode failed, and no temporary file was left.
    QCOMPARE(QDir(QFileInfo(storeFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("registry.reg")});
}

QTEST_GUILESS_MAIN(TestRegistryStore)
#include "tst_RegistryStore.moc"
