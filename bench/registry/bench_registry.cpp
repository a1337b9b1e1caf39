// Cost of the settings store: a read on an unchanged file (the print run reads one setting
// for every row of a run), a read right after the file changed, and a write.
// Runs on a temporary XDG_CONFIG_HOME; prints microseconds per call.
#include "registry/RegistryStore.h"
#ifdef WITH_DATA_MODULE
#include "data/DMUnit.h"
#include "data/SettingNames.h"
#endif

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const QString kKey = QStringLiteral("Software\\\\Morvela\\\\");

// The average includes the cost of calling through std::function, which is the same for every
// measured call.
double microsPerCall(int calls, const std::function<void()> &call)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < calls; ++i)
        call();
    return double(t.nsecsElapsed()) / 1000.0 / calls;
}

// The read the data module makes: key test, open, value test, read, close.
bool readBool(const QString &name, bool def)
{
    // A new store object is built for every read, so each figure includes construction as well as
    // the key and value tests.
    registry::RegistryStore reg;
    bool result = def;
    if (reg.keyExists(kKey) && reg.openKey(kKey, false)) {
        if (reg.valueExists(name))
            result = reg.readBool(name);
        reg.closeKey();
    }
    return result;
}

// Overwrites the settings file with keys sections of 10 text and 10 dword values each; dword
// values alternate 00000000 and 00000001, so every later parse has to get through these sections
// as well.
void fillOtherPrograms(int keys)
{
    QFile f(registry::RegistryStore::defaultFilePath());
    f.open(QIODevice::WriteOnly);
    f.write("Windows Registry Editor Version 5.00\n\n");
    for (int k = 0; k < keys; ++k) {
        f.write(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Program %1\\Settings]\n").arg(k).toUtf8());
        for (int v = 0; v < 10; ++v)
            f.write(QStringLiteral("\"Value%1\"=\"some text of value %1\"\n\"Flag%1\"=dword:0000000%2\n").arg(v).arg(v % 2).toUtf8());
        f.write("\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // The variable is set before any store is used, so defaultFilePath points into the temporary
    // folder.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    const int reads = 1000000;

    for (int otherKeys : {0, 200}) {
        {
            registry::RegistryStore init;
            init.openKey(QStringLiteral("Software"), true);
        }
        if (otherKeys > 0)
            fillOtherPrograms(otherKeys);
        {
            // The program's settings are written after the foreign sections, so the file holds
            // both.
            registry::RegistryStore reg;
            reg.openKey(kKey, true);
            for (const char *n : {"WyswietlajDelSw", "WyswietlajDelRec", "DrukujRamki", "LinieRozdzielajace",
                                  "SkladajWBloczki", "DrukujOkladke"})
                reg.writeBool(QString::fromLatin1(n), true);
            reg.writeString(QStringLiteral("SzablonWydruju"), QStringLiteral("recepta02.fr3"));
            reg.writeString(QStringLiteral("StopkaDrukarni"), QStringLiteral("Drukarnia<br>ul. Długa 1"));
        }
        const qint64 size = QFile(registry::RegistryStore::defaultFilePath()).size();
        std::printf("settings file with %d other programs' keys (%lld bytes)\n", otherKeys, size);

        int trues = 0;
        // The results are summed into trues, so no read goes unused.
        const double store = microsPerCall(reads, [&] { trues += readBool(QStringLiteral("SkladajWBloczki"), false); });
        std::printf("  registry read sequence, unchanged file: %8.3f us/read (%d reads)\n", store, reads);
#ifdef WITH_DATA_MODULE
        TDM dm;
        const double dmRead = microsPerCall(reads, [&] { trues += dm.ReadBoolSetting(settings::SkladajWBloczki, false); });
        std::printf("  TDM::ReadBoolSetting, unchanged file:   %8.3f us/read (%d reads); target < 5 us: %s\n", dmRead,
                    reads, dmRead < 5.0 ? "met" : "MISSED");
#endif
        // The value does not exist, so each read takes the default of true.
        const double missing = microsPerCall(reads, [&] { trues += readBool(QStringLiteral("NieMa"), true); });
        std::printf("  read of a missing value:                %8.3f us/read\n", missing);

        // A file that changes before every read (its time moved on): each read parses it.
        const QByteArray native = QFile::encodeName(registry::RegistryStore::defaultFilePath());
        long tick = 0;
        const int reparses = 2000;
        const double reparse = microsPerCall(reparses, [&] {
            // Access time is left alone and the modification time is set to a new second on every
            // call, so the file never looks unchanged and each read parses it again.
            const timespec times[2] = {{0, UTIME_OMIT}, {1000000000L + ++tick, 0}};
            ::utimensat(AT_FDCWD, native.constData(), times, 0);
            trues += readBool(QStringLiteral("SkladajWBloczki"), false);
        });
        std::printf("  read of a file changed since the last read: %8.1f us/read\n", reparse);

        // Each write replaces the file, so the next read parses it again.
        bool flip = false;
        const int writes = 200;
        const double writeRead = microsPerCall(writes, [&] {
            registry::RegistryStore reg;
            reg.openKey(kKey, true);
            // The value flips on every write, so each write really changes the stored value.
            reg.writeBool(QStringLiteral("DrukujRamki"), flip = !flip);
            trues += readBool(QStringLiteral("DrukujRamki"), false);
        });
        std::printf("  write (with fsync) + read of the changed file: %8.1f us (%d times)\n", writeRead, writes);
        // The sum is only printed if it is negative, which keeps it in use without any output in
        // practice.
        if (trues < 0)
            std::printf("%d\n", trues);
        // Removing the file lets the second pass start from a freshly created file.
        QFile::remove(registry::RegistryStore::defaultFilePath());
    }
    return 0;
}
