// The update component: control files (format, signature, hostile entries), version order,
// the new-version question against a local server, downloads with their checks, the
// installation into a folder, and the wizard walked through page by page.
#include "UpdateTestServer.h"
#include "webupdate/ControlFile.h"
#include "webupdate/WebUpdate.h"
#include "webupdate/WebUpdateWizard.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

using namespace webupdate;
using testupdate::fileEntry;

namespace {

// Gives an empty array when the file cannot be opened, so a missing log and an empty one look the
// same to the checks.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each text is a short distinct word, so a page's message can be compared exactly. For example,
// "cannot connect or\nno update on server" is two of these texts joined by a newline.
WizardTexts texts()
{
    WizardTexts t;
    t.Welcome = "welcome";
    t.StartButton = "start";
    t.NextButton = "next";
    t.ExitButton = "exit";
    t.RestartButton = "restart";
    t.CancelButton = "cancel";
    t.FailedDownload = "failed download";
    t.GetUpdateButton = "get";
    t.NewVersionFound = "found";
    t.NewVersion = "new version";
    t.NoNewVersionAvail = "no newer";
    t.NewVersionAvail = "newer available";
    t.CurrentVersion = "current";
    t.NoFilesFound = "no files";
    t.NoUpdateOnServer = "no update on server";
    t.CannotConnect = "cannot connect or";
    t.WhatsNew = "whats new";
    t.License = "licence";
    t.AcceptLicense = "accept";
    t.NotAcceptLicense = "do not accept";
    t.ComponentsAvail = "components";
    t.DownloadingFiles = "downloading";
    t.CurrentProgress = "file progress";
    t.TotalProgress = "total progress";
    t.UpdateComplete = "complete";
    t.RestartInfo = "press restart";
    t.WhatsNewPopup = t.LicensePopup = "open in editor";
    return t;
}

} // namespace

class TestWebUpdate : public QObject {
    Q_OBJECT

    testupdate::SigningKey key;
    // A second key whose signatures must be refused, because components are given only key's
    // public key.
    testupdate::SigningKey otherKey;
    // One folder shared by every test function. It holds the log and the downloads, so tests that
    // read the log remove it first.
    QTemporaryDir dir;

    // A component pointed at the server, logging into the temporary folder.
    std::unique_ptr<WebUpdate> component(const testupdate::HttpServer &server, const QString &version = "1.0.0.0")
    {
        // Control file at /ftp/morvela.inf on the test server. The wizard tests serve each listed
        // file under /ftp/ by its name. Reads that stall for 3000 ms are given up.
        auto u = std::make_unique<WebUpdate>();
        u->setUrl(QUrl(server.base() + "/ftp/morvela.inf"));
        u->setAgent("Morvela");
        u->setPublicKey(key.publicKey());
        u->setCurrentVersion(version);
        u->setLogging(true);
        u->setLogFileName(dir.filePath("WUPDATE.LOG"));
        u->setTempDirectory(dir.path());
        u->setTransferTimeout(3000);
        return u;
    }

private slots:
    void versionOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        // The order column is 1, 0 or -1 as a is newer, equal or older.
        QTest::newRow("last part") << "1.0.0.1" << "1.0.0.0" << 1;
        // Parts compare as numbers: 10 is greater than 9, although "1.10" sorts before "1.9" as
        // text.
        QTest::newRow("numbers, not text") << "1.10" << "1.9" << 1;
        QTest::newRow("missing parts are 0") << "1.0" << "1.0.0.0" << 0;
        // "2" is older than "10", which a text comparison would put the other way round.
        QTest::newRow("older") << "2" << "10" << -1;
        QTest::newRow("leading zeros") << "1.02" << "1.2" << 0;
    }
    void versionOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(compareVersions(a, b), order);
        // Swapping the arguments must swap the sign, and equal versions must stay at 0 both ways.
        QCOMPARE(compareVersions(b, a), -order);
    }

    void readsASignedControlFile()
    {
        // CRLF line ends, a "#" comment line, two whatsnew lines kept in order, and an unknown
        // "future" key that must be skipped rather than refused.
        const QByteArray body = "# Morvela\r\nversion=1.2.0.0\r\ndate=05/11/2026\r\nwhatsnew=Nowy wygląd\r\n"
                                "whatsnew=Szybszy wydruk\r\nlicense=Licencja użytkownika\r\n"
                                + fileEntry("Morvela.exe", "program") + "future=ignored\n";
        QString error;
        const auto c = parseControlFile(key.signedControl(body), key.publicKey(), &error);
        QVERIFY2(c, qPrintable(error));
        QCOMPARE(c->version, QString("1.2.0.0"));
        // The date is written day first, so "05/11/..." is the 5th of November.
        QCOMPARE(c->date, QDate(2026, 11, 5));
        QCOMPARE(c->whatsNew, QStringList({"Nowy wygląd", "Szybszy wydruk"}));
        QCOMPARE(c->license, QStringList({"Licencja użytkownika"}));
        QCOMPARE(c->files.size(), 1);
        QCOMPARE(c->files[0].name, QString("Morvela.exe"));
        // Seven is the byte length of "program", the content fileEntry was given.
        QCOMPARE(c->files[0].size, 7);
        QCOMPARE(c->files[0].sha256, QCryptographicHash::hash("program", QCryptographicHash::Sha256));
    }

    void rejectsBadControlFiles_data()
    {
        QTest::addColumn<QByteArray>("data");
        // A valid body with no signature line, used both alone and as the start of most rows.
        const QByteArray good = "version=1.2\n";
        QTest::newRow("unsigned") << good;
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("other key") << otherKey.signedControl(good);
        QByteArray tampered = key.signedControl("version=1.2\n");
        // Index 10 of "version=1.2\n" is the "2", so this changes the version to 1.9 after the
        // signature was made.
        tampered[10] = '9';
        QTest::newRow("changed after signing") << tampered;
        // Any line after the signature is refused, so nothing can be added to a signed file.
        QTest::newRow("signature not last") << key.signedControl(good) + "version=9\n";
        QTest::newRow("garbage signature") << good + "signature=@@@\n";
        QTest::newRow("no version") << key.signedControl("date=01/01/2026\n");
        QTest::newRow("version twice") << key.signedControl("version=1\nversion=2\n");
        QTest::newRow("version text") << key.signedControl("version=1.2-beta\n");
        QTest::newRow("five parts") << key.signedControl("version=1.2.3.4.5\n");
        QTest::newRow("bad date") << key.signedControl(good + "date=31/02/2026\n");
        QTest::newRow("not an entry") << key.signedControl(good + "hello\n");
        // Each of these names would lead outside the program folder or into a subfolder. Only
        // plain file names are allowed.
        QTest::newRow("path up") << key.signedControl(good + fileEntry("../Morvela.exe", "x"));
        QTest::newRow("folder") << key.signedControl(good + fileEntry("sub/Morvela.exe", "x"));
        QTest::newRow("backslash") << key.signedControl(good + fileEntry("..\\Morvela.exe", "x"));
        QTest::newRow("absolute") << key.signedControl(good + fileEntry("/etc/passwd", "x"));
        QTest::newRow("dot dot") << key.signedControl(good + fileEntry("..", "x"));
        QTest::newRow("drive") << key.signedControl(good + fileEntry("C:Morvela.exe", "x"));
        // A valid 64-character hash, so only the negative size is wrong.
        QTest::newRow("negative size") << key.signedControl(good + "file=a.exe|-1|" + QByteArray(64, 'a') + "\n");
        QTest::newRow("short hash") << key.signedControl(good + "file=a.exe|1|abcd\n");
        QTest::newRow("missing part") << key.signedControl(good + "file=a.exe|1\n");
        // Names that differ only in case count as the same file.
        QTest::newRow("same file twice") << key.signedControl(good + fileEntry("a.exe", "1") + fileEntry("A.EXE", "2"));
        // The whatsnew line alone is as long as the limit, so the signed file is over it.
        QTest::newRow("too large") << key.signedControl(good + "whatsnew=" + QByteArray(kMaxControlFileSize, 'x') + "\n");
    }
    void rejectsBadControlFiles()
    {
        QFETCH(QByteArray, data);
        QString error;
        QVERIFY(!parseControlFile(data, key.publicKey(), &error));
        // Every refusal must also give an error text.
        QVERIFY(!error.isEmpty());
    }

    void answersWhetherANewerVersionIsOffered_data()
    {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("newer");
        QTest::newRow("newer") << key.signedControl("version=1.0.1\n") << 200 << true;
        QTest::newRow("same") << key.signedControl("version=1.0.0.0\n") << 200 << false;
        QTest::newRow("older") << key.signedControl("version=0.9\n") << 200 << false;
        QTest::newRow("missing") << QByteArray() << 404 << false;
        // A well-signed, newer file sent with status 500 is still ignored.
        QTest::newRow("server error") << key.signedControl("version=2\n") << 500 << false;
        QTest::newRow("unsigned newer") << QByteArray("version=2\n") << 200 << false;
        QTest::newRow("html page") << QByteArray("<html>version=2</html>") << 200 << false;
        // Larger than the control file limit, so it must be refused without being taken as a whole
        // file.
        QTest::newRow("endless") << QByteArray(kMaxControlFileSize + 10, '#') << 200 << false;
    }
    void answersWhetherANewerVersionIsOffered()
    {
        QFETCH(QByteArray, control);
        QFETCH(int, status);
        QFETCH(bool, newer);
        // Removed first so the checks below see only the lines written by this row.
        QFile::remove(dir.filePath("WUPDATE.LOG"));
        testupdate::HttpServer server;
        server.serve("/ftp/morvela.inf", control, status);
        auto u = component(server);
        QCOMPARE(u->newVersionAvailable(), newer);
        // Exactly one request per question, whatever the answer.
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(server.requests[0].startsWith("GET /ftp/morvela.inf "));
        QVERIFY(server.requests[0].contains("\r\nUser-Agent: Morvela"));
        QVERIFY(!u->isBusy());
        const QByteArray log = readAll(dir.filePath("WUPDATE.LOG"));
        QVERIFY(log.contains("Fetching control file"));
        // The log says "Newer version" exactly when the answer is yes.
        QCOMPARE(log.contains("Newer version"), newer);
    }

    void noServerOrNoAnswerMeansNoNewerVersion()
    {
        testupdate::HttpServer server;
        auto u = component(server);
        // Nothing listens on that port, so the connection is refused at once.
        u->setUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/ftp/morvela.inf").arg(testupdate::closedPort())));
        QVERIFY(!u->newVersionAvailable());

        // A server that takes the request and never answers is given up after the timeout.
        server.silent = true;
        u->setUrl(QUrl(server.base() + "/ftp/morvela.inf"));
        // Short timeout so the silent server is given up quickly. isBusy must be false afterwards.
        u->setTransferTimeout(300);
        QVERIFY(!u->newVersionAvailable());
        QVERIFY(!u->isBusy());

        // Only plain HTTP addresses are used.
        u->setUrl(QUrl("file:///etc/passwd"));
        QVERIFY(!u->newVersionAvailable());
    }

    // A server that answers a byte at a time never lets a read time out; the whole request
    // still ends at its deadline.
    void aDrippingServerIsGivenUpAtTheDeadline()
    {
        QFile::remove(dir.filePath("WUPDATE.LOG"));
        testupdate::HttpServer server;
        server.serve("/ftp/morvela.inf", key.signedControl("version=9\n"));
        // One byte every 100 ms and a 1000 ms deadline let about ten bytes through. The signed
        // file is 109 bytes (10 body, 10 for "signature=", 88 base64 and a newline), so fewer than
        // half must have gone out.
        server.dripMs = 100;
        auto u = component(server);
        u->setControlFileDeadline(1000);
        QVERIFY(!u->newVersionAvailable());
        QVERIFY(!u->isBusy());
        QVERIFY2(server.bodyBytesSent < key.signedControl("version=9\n").size() / 2,
                 qPrintable(QString::number(server.bodyBytesSent)));
        QVERIFY(readAll(dir.filePath("WUPDATE.LOG")).contains("no whole answer within 1000 ms"));
    }

    // A log file named without a folder goes to the user's documents folder, which is made
    // when it does not exist yet.
    void logGoesToTheDocumentsFolderMadeWhenMissing()
    {
        QTemporaryDir home;
        // Both variables are restored by the guard even when a failed check leaves the function
        // early.
        const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
        auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            qputenv("XDG_CONFIG_HOME", oldConfig);
        });
        WebUpdate u;
        u.setLogging(true);
        u.setLogFileName("WUPDATE.LOG");
        // A bare name lands in Documents under HOME, which the first log line must create.
        QCOMPARE(u.logFilePath(), home.path() + "/Documents/WUPDATE.LOG");
        u.log("first line");
        QVERIFY(readAll(home.path() + "/Documents/WUPDATE.LOG").contains("first line"));

        // A documents folder of the user's own choice (XDG user dirs) is followed.
        QDir().mkpath(home.path() + "/.config");
        QFile dirs(home.path() + "/.config/user-dirs.dirs");
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        // Written after the first log line. The test expects the next line to follow the new
        // folder, so the folder is looked up again when writing.
        dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Dokumenty\"\n");
        dirs.close();
        u.log("second line");
        QVERIFY(readAll(home.path() + "/Dokumenty/WUPDATE.LOG").contains("second line"));
    }

    void aHeldComponentAnswersNo()
    {
        testupdate::HttpServer server;
        server.serve("/ftp/morvela.inf", key.signedControl("version=9\n"));
        auto u = component(server);
        QVERIFY(u->hold());
        // A second hold fails while the first is still in place.
        QVERIFY(!u->hold());
        QVERIFY(!u->newVersionAvailable());
        // A held component answers no without sending any request.
        QCOMPARE(server.requests.size(), 0);
        u->release();
        // After release it asks the server again and finds version 9.
        QVERIFY(u->newVersionAvailable());
    }

    void downloadsAreChecked_data()
    {
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<bool>("ok");
        QTest::newRow("as announced") << QByteArray("new program file") << true;
        // Same length as announced but a different hash, so only the SHA-256 check can catch it.
        QTest::newRow("other content, same size") << QByteArray("new program fil!") << false;
        QTest::newRow("longer") << QByteArray("new program file and more") << false;
        QTest::newRow("shorter") << QByteArray("new program") << false;
    }
    void downloadsAreChecked()
    {
        QFETCH(QByteArray, served);
        QFETCH(bool, ok);
        const QByteArray announced = "new program file";
        testupdate::HttpServer server;
        // The space in the file name is sent percent-encoded in the path.
        server.serve("/ftp/Morvela%20nowa.exe", served);
        auto u = component(server);
        UpdateFile f{"Morvela nowa.exe", announced.size(), QCryptographicHash::hash(announced, QCryptographicHash::Sha256)};
        qint64 lastProgress = -1;
        QString error;
        // The progress callback's first argument is the byte count so far, and its last value must
        // equal the full announced size.
        QCOMPARE(u->downloadFile(f, [&](qint64 received, qint64) { lastProgress = received; }, &error), ok);
        // A refused download leaves no file at its download path.
        QCOMPARE(QFile::exists(u->downloadPath(f)), ok);
        if (ok) {
            QCOMPARE(readAll(u->downloadPath(f)), announced);
            QCOMPARE(lastProgress, announced.size());
            // Installed over the old file of the program's folder.
            QTemporaryDir programDir;
            QFile old(programDir.filePath(f.name));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            QVERIFY(u->installFiles({f}, programDir.path(), &error));
            QCOMPARE(readAll(programDir.filePath(f.name)), announced);
            // Only the new file remains in the program folder, so no backup copy of the old one is
            // left behind.
            QCOMPARE(QDir(programDir.path()).entryList(QDir::Files), QStringList({f.name}));
        } else {
            QVERIFY(!error.isEmpty());
        }
    }

    // Two files over two old ones; whatever stops the second must leave the first as it was.
    void installationIsAllOrNothing_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("nothing in the way") << QString();
        QTest::newRow("second download missing") << "missing";
        QTest::newRow("second target is a folder") << "folder";
        // Each obstacle affects only the second file, so the first file's handling must be undone.
        QTest::newRow("second old file cannot be moved aside") << "backup";
    }
    void installationIsAllOrNothing()
    {
        QFETCH(QString, obstacle);
        QTemporaryDir downloads;
        QTemporaryDir programDir;
        auto write = [](const QString &path, const QByteArray &data) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(data);
        };
        WebUpdate u;
        u.setTempDirectory(downloads.path());
        // Sizes of 5 match "new a" and "new b", and the hashes are left empty.
        const UpdateFile a{"Morvela", 5, {}};
        const UpdateFile b{"pomoc.txt", 5, {}};
        write(u.downloadPath(a), "new a");
        write(u.downloadPath(b), "new b");
        write(programDir.filePath("Morvela"), "old a");
        write(programDir.filePath("pomoc.txt"), "old b");
        if (obstacle == "missing") {
            QVERIFY(QFile::remove(u.downloadPath(b)));
        } else if (obstacle == "folder") {
            QVERIFY(QFile::remove(programDir.filePath("pomoc.txt")));
            // A folder that has something inside cannot be replaced by the downloaded file.
            QVERIFY(QDir(programDir.path()).mkpath("pomoc.txt/sub"));
        } else if (obstacle == "backup") {
            // A non-empty folder where the old file's ".old" backup would go, so the old file
            // cannot be moved aside.
            QVERIFY(QDir(programDir.path()).mkpath("pomoc.txt.old/sub"));
        }

        QString error;
        const bool ok = u.installFiles({a, b}, programDir.path(), &error);
        QCOMPARE(ok, obstacle.isEmpty());
        if (ok) {
            QCOMPARE(readAll(programDir.filePath("Morvela")), QByteArray("new a"));
            QCOMPARE(readAll(programDir.filePath("pomoc.txt")), QByteArray("new b"));
            QCOMPARE(QDir(programDir.path()).entryList(QDir::Files), QStringList({"Morvela", "pomoc.txt"}));
            // On success the downloads are removed.
            QCOMPARE(QDir(downloads.path()).entryList(QDir::Files), QStringList());
            return;
        }
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(programDir.filePath("Morvela")), QByteArray("old a"));
        // The first file is back as it was, with no ".old" copy left.
        QVERIFY(!QFile::exists(programDir.filePath("Morvela.old")));
        // In the folder case the second target never held "old b", so there is nothing to compare.
        if (obstacle != "folder")
            QCOMPARE(readAll(programDir.filePath("pomoc.txt")), QByteArray("old b"));
        // The downloads stay where they were, ready for another try.
        QCOMPARE(readAll(u.downloadPath(a)), QByteArray("new a"));
        if (obstacle != "missing")
            QCOMPARE(readAll(u.downloadPath(b)), QByteArray("new b"));
    }

    void wizardWalksThroughAnUpdate()
    {
        const QByteArray program = "program of version 2";
        const QByteArray help = "help file";
        testupdate::HttpServer server;
        server.serve("/ftp/morvela.inf",
                     key.signedControl("version=2.0\ndate=01/12/2026\nwhatsnew=Nowe funkcje\nlicense=Warunki\n"
                                       + fileEntry("Morvela", program) + fileEntry("pomoc.txt", help)));
        // Both listed files are served, so the only reason pomoc.txt is missing later is the
        // unchecked box.
        server.serve("/ftp/Morvela", program);
        server.serve("/ftp/pomoc.txt", help);
        auto u = component(server);
        QTemporaryDir programDir;
        WebUpdateWizard w(u.get(), texts());
        w.setProgramFolder(programDir.path());
        bool restarted = false;
        w.setRestart([&] { restarted = true; });
        w.show();

        QCOMPARE(w.page(), WebUpdateWizard::WelcomePage);
        QCOMPARE(w.actionButton()->text(), QString("start"));
        QCOMPARE(w.closeButton()->text(), QString("exit"));
        w.actionButton()->click();
        QCOMPARE(w.page(), WebUpdateWizard::FoundPage);
        QVERIFY(w.messageText().contains("current: 1.0.0.0"));
        QVERIFY(w.messageText().contains("new version: 2.0 (01/12/2026)"));
        w.actionButton()->click();
        QCOMPARE(w.page(), WebUpdateWizard::WhatsNewPage);
        QCOMPARE(w.whatsNewView()->toPlainText(), QString("Nowe funkcje"));
        w.actionButton()->click();
        QCOMPARE(w.page(), WebUpdateWizard::LicensePage);
        // The action button stays disabled until the licence is accepted.
        QVERIFY(!w.actionButton()->isEnabled());
        w.acceptLicenseButton()->click();
        QVERIFY(w.actionButton()->isEnabled());
        w.actionButton()->click();
        QCOMPARE(w.page(), WebUpdateWizard::ComponentsPage);
        QCOMPARE(w.componentList()->count(), 2);
        // Unchecking the second entry leaves only Morvela to download and install.
        w.componentList()->item(1)->setCheckState(Qt::Unchecked); // the help file is not wanted
        QCOMPARE(w.actionButton()->text(), QString("get"));
        w.actionButton()->click();
        // One click downloads and installs, and goes straight to the complete page.
        QCOMPARE(w.page(), WebUpdateWizard::CompletePage);
        QCOMPARE(w.actionButton()->text(), QString("restart"));
        // The restart callback runs only on the restart click, not when the installation ends.
        QVERIFY(!restarted);
        w.actionButton()->click();
        QVERIFY(restarted);
        QCOMPARE(readAll(programDir.filePath("Morvela")), program);
        QVERIFY(!QFile::exists(programDir.filePath("pomoc.txt")));
        QCOMPARE(w.result(), int(QDialog::Accepted));
    }

    void wizardEndings_data()
    {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<QString>("message");
        // No route is served for the control file, so the server answers 404.
        QTest::newRow("no control file") << QByteArray() << QByteArray() << "cannot connect or\nno update on server";
        QTest::newRow("no newer version") << key.signedControl("version=1.0\n") << QByteArray()
                                          << "no newer\ncurrent: 1.0.0.0";
        // A newer version that lists no files.
        QTest::newRow("no files") << key.signedControl("version=3\n") << QByteArray() << "no files";
        // "evil" has the same 4 bytes as the announced "good" but a different hash, so only the
        // hash check refuses it.
        QTest::newRow("damaged download") << key.signedControl("version=3\n" + fileEntry("Morvela", "good"))
                                          << QByteArray("evil") << "failed download";
    }
    void wizardEndings()
    {
        QFETCH(QByteArray, control);
        QFETCH(QByteArray, served);
        QFETCH(QString, message);
        testupdate::HttpServer server;
        if (!control.isEmpty())
            server.serve("/ftp/morvela.inf", control);
        // Served in every row. An empty body is the answer where no file is listed.
        server.serve("/ftp/Morvela", served);
        auto u = component(server);
        QTemporaryDir programDir;
        WebUpdateWizard w(u.get(), texts());
        w.setProgramFolder(programDir.path());
        w.show();
        // At most three clicks are allowed for the walk to reach the message page.
        for (int i = 0; i < 3 && w.page() != WebUpdateWizard::MessagePage; ++i)
            w.actionButton()->click();
        QCOMPARE(w.page(), WebUpdateWizard::MessagePage);
        QCOMPARE(w.messageText(), message);
        QVERIFY(!w.actionButton()->isVisible());
        QCOMPARE(w.closeButton()->text(), QString("exit"));
        // Nothing may be installed, and no partial ".download" file may be left in the temporary
        // folder.
        QCOMPARE(QDir(programDir.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(dir.path()).entryList({"*.download"}, QDir::Files), QStringList());
    }

    void wizardDoesNotRunWhileTheComponentIsBusy()
    {
        testupdate::HttpServer server;
        auto u = component(server);
        QVERIFY(u->hold());
        WebUpdateWizard w(u.get(), texts());
        // A held component makes execute return 0 at once without showing the wizard.
        QCOMPARE(w.execute(false), 0);
        QVERIFY(!w.isVisible());
    }

    // The text shown in the desktop's editor goes to a file named after the program.
    void wizardTextFileIsNamedAfterTheProgram()
    {
        testupdate::HttpServer server;
        auto u = component(server);
        WebUpdateWizard w(u.get(), texts());
        const QString before = QCoreApplication::applicationName();
        // The name is set for this check and restored at once. The default file name is the
        // application name in lower case followed by "-update.txt".
        QCoreApplication::setApplicationName("Morvela");
        QCOMPARE(w.textFileName(), QString("morvela-update.txt"));
        QCoreApplication::setApplicationName(before);
        // An explicit name replaces the one taken from the application name.
        w.setTextFileName("inny.txt");
        QCOMPARE(w.textFileName(), QString("inny.txt"));
    }
};

// A full application object, since the wizard tests show widgets.
QTEST_MAIN(TestWebUpdate)
#include "tst_webupdate.moc"
