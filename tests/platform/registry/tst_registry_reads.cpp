// What one setting read costs and sees: the access object looks at the settings file once
// per operation (open the key, read, close), and the next operation sees a file another
// program wrote meanwhile.
#include "registry/RegistryStore.h"

#include "TestEnv.h"

#include <QFile>
#include <QTest>

#include <dlfcn.h>
#include <sys/stat.h>

using registry::RegistryStore;

namespace {

// Counts stat() calls on one path. The registry library is linked statically into this
// test, so its stat() calls land here before they reach the C library.
QByteArray g_watched;
int g_stats = 0;
// Makes fstat() tell a small size for a file larger than the store reads, as if the file
// had grown since its size was looked at.
bool g_understate = false;

const QString kKey = QStringLiteral("Software\\\\Morvela\\\\");

} // namespace

extern "C" int stat(const char *path, struct stat *buf)
{
    using Real = int (*)(const char *, struct stat *);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "stat"));
    if (!g_watched.isEmpty() && g_watched == path)
        ++g_stats;
    return real(path, buf);
}

extern "C" int fstat(int fd, struct stat *buf)
{
    using Real = int (*)(int, struct stat *);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fstat"));
    const int result = real(fd, buf);
    if (result == 0 && g_understate && S_ISREG(buf->st_mode) && buf->st_size > RegistryStore::kMaxFileSize)
        buf->st_size = 100;
    return result;
}

class TestRegistryReads : public QObject {
    Q_OBJECT
private slots:
    void init() { home_ = std::make_unique<testenv::ScopedConfigHome>(); }
    void cleanup()
    {
        g_watched.clear();
        g_understate = false;
        home_.reset();
    }

    // The sequence of a setting read: does the key exist, open it, is the value there,
    // read it, close.
    void oneStatPerSettingRead()
    {
        {
            RegistryStore writer;
            writer.openKey(kKey, true);
            writer.writeBool(QStringLiteral("DrukujRamki"), true);
        }
        g_watched = QFile::encodeName(RegistryStore::defaultFilePath());
        for (int round = 0; round < 3; ++round) {
            g_stats = 0;
            RegistryStore reg;
            QVERIFY(reg.keyExists(kKey));
            QVERIFY(reg.openKey(kKey, false));
            QVERIFY(reg.valueExists(QStringLiteral("DrukujRamki")));
            QVERIFY(reg.readBool(QStringLiteral("DrukujRamki")));
            reg.closeKey();
            QCOMPARE(g_stats, 1);
        }
    }

    // The steps of one setting read agree with each other; the next read, and any call
    // outside a setting read, sees what another program wrote meanwhile.
    void nextReadSeesAnotherProgramsWrite()
    {
        const auto write = [](const QString &text) {
            RegistryStore other(RegistryStore::defaultFilePath()); // as another program would
            other.openKey(kKey, true);
            other.writeString(QStringLiteral("StopkaDrukarni"), text);
        };
        write(QStringLiteral("pierwsza"));
        RegistryStore reader;
        QVERIFY(reader.keyExists(kKey));
        write(QStringLiteral("druga"));
        QVERIFY(reader.openKey(kKey, false));
        QVERIFY(reader.valueExists(QStringLiteral("StopkaDrukarni")));
        QCOMPARE(reader.readString(QStringLiteral("StopkaDrukarni")), QStringLiteral("pierwsza"));
        QCOMPARE(reader.readString(QStringLiteral("StopkaDrukarni")), QStringLiteral("druga"));
        write(QStringLiteral("trzecia"));
        QCOMPARE(reader.readString(QStringLiteral("StopkaDrukarni")), QStringLiteral("trzecia"));
        reader.closeKey();

        QVERIFY(reader.keyExists(kKey));
        reader.closeKey(); // a read given up half way holds no look either
        write(QStringLiteral("czwarta"));
        QVERIFY(reader.openKey(kKey, false));
        QCOMPARE(reader.readString(QStringLiteral("StopkaDrukarni")), QStringLiteral("czwarta"));
    }

    // A file that has grown past the largest size read since its size was looked at: the
    // read stops at that size instead of taking in whatever the file has become.
    void fileThatGrewIsReadOnlyUpToTheLimit()
    {
        const QByteArray head = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Morvela]\n"
                                "\"StopkaDrukarni\"=\"";
        testenv::writeFile(RegistryStore::defaultFilePath(),
                           head + QByteArray(4 * RegistryStore::kMaxFileSize, 'x') + "\"\n");
        g_understate = true;
        RegistryStore reg;
        QVERIFY(!reg.keyExists(kKey));
        g_understate = false;
        QVERIFY(!reg.keyExists(kKey));
    }

private:
    std::unique_ptr<testenv::ScopedConfigHome> home_;
};

QTEST_GUILESS_MAIN(TestRegistryReads)
#include "tst_registry_reads.moc"
