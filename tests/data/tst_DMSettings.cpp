// The program's settings through the data module: defaults on first start, the one key,
// values of every kind another tool may have stored, and writes that never lose the file.
#include "data/DMUnit.h"
#include "data/SettingNames.h"
#include "registry/RegistryError.h"

#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Read fresh on each call, since init points XDG_CONFIG_HOME at a new temporary folder for every
// test.
QString storeFile() { return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Morvela/registry.reg")); }

// The header and key section line that each file the data module writes begins with.
const QByteArray kHead = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Morvela]\n";

void putFile(const QByteArray &bytes) { testenv::writeFile(storeFile(), bytes); }
QByteArray fileBytes() { return testenv::readFile(storeFile()); }

// Fixes the error type to registry::RegistryError, so each check passes only the call.
template <typename F> QString errorOf(F &&call) { return testenv::errorOf<registry::RegistryError>(call); }

} // namespace

class TestDMSettings : public QObject {
    Q_OBJECT
private slots:
    // The program's name, as the program gives it, names the settings folder.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Morvela")); }
    void init()
    {
        // The config home is replaced before the data module is made, so the module sees only the
        // temporary folder; cleanup drops them in the opposite order.
        home_ = std::make_unique<testenv::ScopedConfigHome>();
        dm_ = std::make_unique<TDM>();
    }
    void cleanup()
    {
        dm_.reset();
        home_.reset();
    }

    void firstStartGivesDefaults();
    void firstWriteCreatesTheKey();
    void storedValues_data();
    void storedValues();
    void writesReadBack();
    void failedWritesKeepTheFile();

private:
    std::unique_ptr<testenv::ScopedConfigHome> home_;
    std::unique_ptr<TDM> dm_;
};

void TestDMSettings::firstStartGivesDefaults()
{
    QCOMPARE(dm_->ReadStringSetting(settings::SzablonWydruju, QStringLiteral("recepta02.fr3")), QStringLiteral("recepta02.fr3"));
    QCOMPARE(dm_->ReadBoolSetting(settings::WyswietlajDelSw, false), false);
    QCOMPARE(dm_->ReadBoolSetting(settings::WyswietlajDelRec, false), false);
    for (const QString &name : {settings::DrukujRamki, settings::LinieRozdzielajace, settings::SkladajWBloczki,
                                settings::DrukujOkladke})
        QCOMPARE(dm_->ReadBoolSetting(name, true), true);
    QCOMPARE(dm_->ReadStringSetting(settings::StopkaDrukarni, QString()), QString());
    // Reads with no file must not create even the settings folder.
    QVERIFY(!QFileInfo::exists(QFileInfo(storeFile()).absolutePath())); // reading created nothing
}

// The key's doubled backslashes name the one key Software\Morvela: that is where the
// first write puts it.
void TestDMSettings::firstWriteCreatesTheKey()
{
    dm_->WriteBoolSetting(settings::WyswietlajDelSw, true);
    // The first write makes the file: the header, the value as an eight-digit dword, and a blank
    // line.
    QCOMPARE(fileBytes(), kHead + "\"WyswietlajDelSw\"=dword:00000001\n\n");
    QVERIFY(dm_->ReadBoolSetting(settings::WyswietlajDelSw, false));
    // Values never written still give their defaults.
    QVERIFY(dm_->ReadBoolSetting(settings::DrukujRamki, true));
    QVERIFY(!dm_->ReadBoolSetting(settings::WyswietlajDelRec, false));
    QCOMPARE(dm_->ReadStringSetting(settings::SzablonWydruju, QStringLiteral("recepta02.fr3")), QStringLiteral("recepta02.fr3"));
}

void TestDMSettings::storedValues_data()
{
    // A line put into the key by hand or by another tool, and what reading it gives.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // "true"/"false" for booleans
    QTest::addColumn<QString>("error");

    // Any non-zero dword reads as true.
    QTest::newRow("5 reads true") << QByteArray("\"SkladajWBloczki\"=dword:00000005") << settings::SkladajWBloczki
                                  << "true" << QString();
    QTest::newRow("0 reads false") << QByteArray("\"SkladajWBloczki\"=dword:00000000") << settings::SkladajWBloczki
                                   << "false" << QString();
    // The two string values fail with different messages, so the test tells which path rejected
    // them.
    QTest::newRow("string \"1\" as boolean") << QByteArray("\"DrukujRamki\"=\"1\"") << settings::DrukujRamki << ""
                                             << "Invalid data type for 'DrukujRamki'";
    QTest::newRow("string \"true\" as boolean") << QByteArray("\"DrukujRamki\"=\"true\"") << settings::DrukujRamki << ""
                                                << "Failed to get data for 'DrukujRamki'";
    QTest::newRow("number as text") << QByteArray("\"StopkaDrukarni\"=dword:00000001") << settings::StopkaDrukarni << ""
                                    << "Invalid data type for 'StopkaDrukarni'";
    // A string with no data reads as empty text, not as an error.
    QTest::newRow("string with no data") << QByteArray("\"StopkaDrukarni\"=hex(1):") << settings::StopkaDrukarni << ""
                                         << QString();
    // Reading stops at the first NUL, so the text after it is dropped.
    QTest::newRow("NUL inside ends the text")
        << QByteArray("\"StopkaDrukarni\"=hex(1):41,00,42,00,00,00,43,00,00,00") << settings::StopkaDrukarni << "AB"
        << QString();
    // The expandable type reads as plain text, and its percent markers are left as they are.
    QTest::newRow("expandable string from another tool")
        << QByteArray("\"SzablonWydruju\"=hex(2):25,00,41,00,25,00,2e,00,66,00,72,00,33,00,00,00")
        << settings::SzablonWydruju << "%A%.fr3" << QString();
    // A name in another case still matches, and doubled backslashes in the quoted value read as
    // single ones.
    QTest::newRow("written by hand, other case") << QByteArray("\"szablonwydruju\"=\"D:\\\\wzory\\\\ż.fr3\"")
                                                 << settings::SzablonWydruju << "D:\\wzory\\ż.fr3" << QString();
}

void TestDMSettings::storedValues()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QFETCH(QString, error);

    putFile(kHead + line + "\n");
    // Of the names used in the rows, only these two hold text.
    const bool isBool = name != settings::StopkaDrukarni && name != settings::SzablonWydruju;
    QString got;
    QCOMPARE(errorOf([&] {
                 // With the default opposite to the stored value, a read that fell back to its
                 // default gives the wrong answer: a row expecting true reads with default false.
                 if (isBool) // the default is the opposite of what is stored
                     got = dm_->ReadBoolSetting(name, expected != u"true") ? QStringLiteral("true") : QStringLiteral("false");
                 else
                     got = dm_->ReadStringSetting(name, QStringLiteral("default"));
             }),
             error);
    // The value is compared only when no error was expected.
    if (error.isEmpty())
        QCOMPARE(got, expected);
}

void TestDMSettings::writesReadBack()
{
    // An empty string that was stored is a value, so it reads back empty rather than as the
    // default.
    dm_->WriteStringSetting(settings::SzablonWydruju, QString());
    QCOMPARE(dm_->ReadStringSetting(settings::SzablonWydruju, QStringLiteral("recepta02.fr3")), QString());

    const QString footer = QStringLiteral("Drukarnia \"Łania\"<br>ul. Żytnia 5\\7");
    dm_->WriteStringSetting(settings::StopkaDrukarni, footer);
    QCOMPARE(dm_->ReadStringSetting(settings::StopkaDrukarni, QString()), footer);

    // A value of the wrong kind left by another tool is replaced by the next write.
    putFile(fileBytes() + "\"DrukujOkladke\"=\"true\"\n");
    dm_->WriteBoolSetting(settings::DrukujOkladke, false);
    QVERIFY(!dm_->ReadBoolSetting(settings::DrukujOkladke, true));
    dm_->WriteBoolSetting(settings::DrukujOkladke, true);
    QVERIFY(dm_->ReadBoolSetting(settings::DrukujOkladke, false));
    // The rewrite puts the stored line where the hand-written one was, after the blank line, and
    // writes the footer's quotes and backslash escaped.
    QCOMPARE(fileBytes(), kHead + "\"SzablonWydruju\"=\"\"\n"
                                  "\"StopkaDrukarni\"=\"Drukarnia \\\"Łania\\\"<br>ul. Żytnia 5\\\\7\"\n\n"
                                  "\"DrukujOkladke\"=dword:00000001\n");
}

void TestDMSettings::failedWritesKeepTheFile()
{
    // Another program's key, then a line no one can read: the file is not ours to rewrite.
    const QByteArray broken = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Inny]\n"
                              "\"Dane\"=\"wazne\"\n[HKEY_CURRENT_USER\\Software\\Morvela]\n\"DrukujRamki\"=dword:0\n"
                              "to nie jest wpis\n";
    putFile(broken);
    // Even DrukujRamki, stored as 0 here, reads as its default true: a file with an unreadable
    // line is not read in part.
    QVERIFY(dm_->ReadBoolSetting(settings::DrukujRamki, true)); // reads give their defaults
    // Writes refuse the file with this error rather than rewriting it.
    QCOMPARE(errorOf([&] { dm_->WriteBoolSetting(settings::DrukujRamki, false); }),
             QStringLiteral("Failed to set data for 'DrukujRamki'"));
    QCOMPARE(errorOf([&] { dm_->WriteStringSetting(settings::StopkaDrukarni, QStringLiteral("x")); }),
             QStringLiteral("Failed to set data for 'StopkaDrukarni'"));
    // The file is byte for byte the same after both failed writes, including the other program's
    // key.
    QCOMPARE(fileBytes(), broken);
}

// A QCoreApplication is enough, since no widgets are used.
QTEST_GUILESS_MAIN(TestDMSettings)
#include "tst_DMSettings.moc"
