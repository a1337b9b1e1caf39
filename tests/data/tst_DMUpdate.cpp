// The update check of the data module: the reachability probe and the one check after
// start that writes status panel 4, against servers on 127.0.0.1 only.
#include "data/DMUnit.h"
#include "data/MainWindowLink.h"
#include "TestEnv.h"
#include "UpdateTestServer.h"
#include "webupdate/WebUpdate.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Records every image-index and hint-title write as a (panel, value) pair in call order, so a test
// can check both the panel number and that exactly one write happened. Both ticks read false, and
// text writes and repaints are dropped.
class FakeWindow : public MainWindowLink {
public:
    bool ShowHiddenProvidersTicked() const override { return false; }
    bool ShowPrintedPrescriptionsTicked() const override { return false; }
    void SetStatusPanelText(int, const QString &) override {}
    void SetStatusPanelImageIndex(int panel, int imageIndex) override { images << qMakePair(panel, imageIndex); }
    void SetStatusPanelHintTitle(int panel, const QString &title) override { titles << qMakePair(panel, title); }
    void UpdateStatusBar() override {}

    QList<QPair<int, int>> images;
    QList<QPair<int, QString>> titles;
};

// Compared verbatim with what the check writes to panel 4, so each must match the data module's
// text character for character.
const QString kNoConnection = QStringLiteral("Brak połączenia z serwerem - nie można sprawdzić aktualizacji");
const QString kAvailable = QStringLiteral("Dostępne są aktualizacje");
const QString kCurrent = QStringLiteral("Oprogramowaie jest aktalne");

} // namespace

// Each test builds its own data module against a local HTTP server. The config home, the temporary
// folder for the log and the signing key are shared by all tests of this object.
class TestDMUpdate : public QObject {
    Q_OBJECT

    testenv::ScopedConfigHome home;
    QTemporaryDir dir;
    // Signs the control files that the server hands out. Setup gives the module the matching
    // public key, which makes a file signed here differ from an unsigned one.
    testupdate::SigningKey key;

    struct Setup {
        TDM dm;
        FakeWindow window;
    };
    // Allocates the module and window together on the heap, so the window address stored in
    // MainWindow stays valid after the pointer is returned. Points both the maker address, which
    // the reachability probe uses, and the control-file URL at the given server. It deletes any
    // earlier log so a test can tell whether this check wrote one.
    std::unique_ptr<Setup> setup(const testupdate::HttpServer &server)
    {
        auto s = std::make_unique<Setup>();
        s->dm.MainWindow = &s->window;
        s->dm.MakerWebAddress = server.base();
        s->dm.WebUpdate->setUrl(QUrl(server.base() + "/ftp/morvela.inf"));
        s->dm.WebUpdate->setPublicKey(key.publicKey());
        s->dm.WebUpdate->setLogFileName(dir.filePath("WUPDATE.LOG"));
        QFile::remove(dir.filePath("WUPDATE.LOG"));
        return s;
    }

private slots:
    void settingsOfTheUpdateComponent()
    {
        QCOMPARE(TDM::MakerWebAddressDefault, QString("http://www.morvela.pl"));
        // Tests (and a staging server) put one host in place of both.
        qputenv("MORVELA_UPDATE_HOST", "127.0.0.1:1");
        // The variable is set before construction, so the constructor already takes the one host
        // for both the maker address and the control-file URL.
        TDM dm;
        QCOMPARE(dm.MakerWebAddress, QString("http://127.0.0.1:1"));
        QCOMPARE(dm.WebUpdate->url(), QUrl("http://127.0.0.1:1/ftp/morvela.inf"));
        QCOMPARE(dm.WebUpdate->url().path(), QString("/ftp/morvela.inf"));
        QCOMPARE(dm.WebUpdate->url().scheme(), QString("http"));
        QCOMPARE(dm.WebUpdate->agent(), QString("Morvela"));
        QVERIFY(dm.WebUpdate->logging());
        QCOMPARE(dm.WebUpdate->logFileName(), QString("WUPDATE.LOG"));
        QCOMPARE(dm.WebUpdate->tempDirectory(), QString("."));
        QCOMPARE(dm.WebUpdate->publicKey().size(), 32);
        QVERIFY(!dm.WebUpdate->currentVersion().isEmpty());
        // The automatic check waits 3000 ms and is not armed by construction.
        QCOMPARE(dm.AutoWebUpdateTimer->interval(), 3000);
        QVERIFY(!dm.AutoWebUpdateTimer->isActive());
        QCOMPARE(dm.WebUpdateWizardPolish.Welcome, QString("Naciśnij START, aby sprawdzić dostępność uaktualnień..."));
        QCOMPARE(dm.WebUpdateWizardPolish.RestartButton, QString("Zakończ"));
    }

    void probeOpensAndClosesOneConnectionAndSendsNothing()
    {
        testupdate::HttpServer server;
        auto s = setup(server);
        QVERIFY(s->dm.IsInternetReachable());
        // QTRY lets the event loop run until the server has accepted. The 50 ms wait then gives
        // any request bytes time to arrive, so a probe that connected and wrote anything would
        // fail the next two checks.
        QTRY_COMPARE(server.connections, 1);
        QTest::qWait(50);
        QCOMPARE(server.bytesReceived, 0);
        QVERIFY(server.requests.isEmpty());
    }

    void probeFailures_data()
    {
        QTest::addColumn<QString>("address");
        // Three ways to fail, none needing a server: a port with nothing listening, a URL with no
        // host, and text that is no URL at all.
        QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:%1").arg(testupdate::closedPort());
        QTest::newRow("no host") << QString("http://");
        QTest::newRow("not an address") << QString("mmm");
    }
    void probeFailures()
    {
        QFETCH(QString, address);
        TDM dm;
        dm.MakerWebAddress = address;
        QVERIFY(!dm.IsInternetReachable());
    }

    void checkShowsItsOutcomeInPanel4_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<int>("image");
        QTest::addColumn<QString>("title");
        // Without a connection the check shows image 2 even though a signed newer file is served.
        // A missing file and an unsigned file both end like "same version".
        QTest::newRow("no connection") << false << key.signedControl("version=99\n") << 2 << kNoConnection;
        QTest::newRow("newer version") << true << key.signedControl("version=99\n") << 0 << kAvailable;
        QTest::newRow("same version") << true << key.signedControl("version=" MORVELA_TEST_VERSION "\n") << 1 << kCurrent;
        QTest::newRow("no control file") << true << QByteArray() << 1 << kCurrent;
        QTest::newRow("unsigned control file") << true << QByteArray("version=99\n") << 1 << kCurrent;
    }
    void checkShowsItsOutcomeInPanel4()
    {
        QFETCH(bool, reachable);
        QFETCH(QByteArray, control);
        QFETCH(int, image);
        QFETCH(QString, title);
        testupdate::HttpServer server;
        // An empty control means the server has nothing at that path.
        if (!control.isEmpty())
            server.serve("/ftp/morvela.inf", control);
        auto s = setup(server);
        // Only the probe address moves to a closed port and the update URL still points at the
        // live server, so the request count of 0 below shows that the failed probe stops the
        // check.
        if (!reachable)
            s->dm.MakerWebAddress = QStringLiteral("http://127.0.0.1:%1").arg(testupdate::closedPort());

        // Starting the timer and then calling its handler directly stands in for one tick. The
        // handler is expected to stop the timer itself.
        s->dm.AutoWebUpdateTimer->start();
        s->dm.AutoWebUpdateTimerTimer(s->dm.AutoWebUpdateTimer);
        QCOMPARE(s->window.images, (QList<QPair<int, int>>{{4, image}}));
        QCOMPARE(s->window.titles, (QList<QPair<int, QString>>{{4, title}}));
        QVERIFY(!s->dm.AutoWebUpdateTimer->isActive());
        // Without a connection the update server is not asked and nothing is logged.
        QCOMPARE(server.requests.size(), reachable ? 1 : 0);
        QCOMPARE(QFile::exists(dir.filePath("WUPDATE.LOG")), reachable);
    }

    void timerRunsOneCheckAfterThreeSeconds()
    {
        testupdate::HttpServer server;
        server.serve("/ftp/morvela.inf", key.signedControl("version=99\n"));
        auto s = setup(server);
        QElapsedTimer clock;
        clock.start();
        s->dm.AutoWebUpdateTimer->start();
        QTRY_COMPARE_WITH_TIMEOUT(s->window.images.size(), 1, 10000);
        QVERIFY(clock.elapsed() >= 2500); // a coarse timer may fire a little early
        QCOMPARE(s->window.images.first(), qMakePair(4, 0));
        // Nothing enables the timer again: no second check.
        QTest::qWait(3500);
        QCOMPARE(s->window.images.size(), 1);
        QCOMPARE(server.requests.size(), 1);
    }

    void checkWaitsWhileTheWizardHoldsTheComponent()
    {
        testupdate::HttpServer server;
        server.serve("/ftp/morvela.inf", key.signedControl("version=99\n"));
        auto s = setup(server);
        // While the component is held, a tick writes nothing and leaves the timer running, so a
        // later tick retries. After release, the same call runs the check and stops the timer.
        QVERIFY(s->dm.WebUpdate->hold());
        s->dm.AutoWebUpdateTimer->start();
        s->dm.AutoWebUpdateTimerTimer(s->dm.AutoWebUpdateTimer);
        QVERIFY(s->window.images.isEmpty());
        QVERIFY(s->dm.AutoWebUpdateTimer->isActive());
        s->dm.WebUpdate->release();
        s->dm.AutoWebUpdateTimerTimer(s->dm.AutoWebUpdateTimer);
        QCOMPARE(s->window.images, (QList<QPair<int, int>>{{4, 0}}));
        QVERIFY(!s->dm.AutoWebUpdateTimer->isActive());
    }
};

QTEST_MAIN(TestDMUpdate)
#include "tst_DMUpdate.moc"
