// The update check of the data module: a short while after start, find out whether the
// maker's web host can be reached and, if so, whether the update server offers a newer
// version; show the answer in status panel 4. Also the update component's settings and
// the Polish texts of its wizard.
#include "data/DMUnit.h"

#include "data/MainWindowLink.h"
#include "webupdate/WebUpdate.h"

#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int kProbeTimeoutMs = 6000;

// The update server's control file.
const QString kUpdateUrl = QStringLiteral("http://aktualizacje.morvela.pl/ftp/morvela.inf");

// The public key that control files are verified with (Ed25519, raw). A placeholder: no
// release control file is signed with its private half, so every update counts as "no newer
// version" until the maker's release key replaces it here.
const QByteArray kUpdatePublicKey = QByteArray::fromBase64("ojRmcoDe+wJeSDXSf6mNcQwy3q9rhoTpnidUDV2PNB4=");

webupdate::WizardTexts polishTexts()
{
    webupdate::WizardTexts t;
    t.Welcome = QStringLiteral("Naciśnij START, aby sprawdzić dostępność uaktualnień...");
    t.StartButton = QStringLiteral("Start");
    t.NextButton = QStringLiteral("Dalej");
    t.ExitButton = QStringLiteral("Wyjście");
    t.RestartButton = QStringLiteral("Zakończ");
    t.CancelButton = QStringLiteral("Anuluj");
    t.FailedDownload = QStringLiteral("Nie udało się pobrać uaktualnienia");
    t.GetUpdateButton = QStringLiteral("Pobierz");
    t.NewVersionFound = QStringLiteral("Znaleziono nową wersję");
    t.NewVersion = QStringLiteral("Nowa wersja");
    t.NoNewVersionAvail = QStringLiteral("Nie znaleziono nowszej wersji");
    t.NewVersionAvail = QStringLiteral("Dostępna jest nowsza wersja");
    t.CurrentVersion = QStringLiteral("Aktualna wersja");
    t.NoFilesFound = QStringLiteral("Nie odnaleziono plików na serwerze");
    t.NoUpdateOnServer = QStringLiteral("brak aktualizacji na serwerze!");
    t.CannotConnect = QStringLiteral("Brak połączenia z serwerem lub");
    t.WhatsNew = QStringLiteral("Co nowego?");
    t.License = QStringLiteral("Licencja");
    t.AcceptLicense = QStringLiteral("Akceptuję licencję");
    t.NotAcceptLicense = QStringLiteral("Nie akceptuję licencji");
    t.ComponentsAvail = QStringLiteral("Dostępne komponenty");
    t.DownloadingFiles = QStringLiteral("Pobieranie plików");
    t.CurrentProgress = QStringLiteral("Postęp aktualnego pliku");
    t.TotalProgress = QStringLiteral("Łączny postęp");
    t.UpdateComplete = QStringLiteral("Aktualizacja zakończona !");
    t.RestartInfo = QStringLiteral("Naciśnij ZAKOŃCZ, aby uruchomić nową wersję aplikacji");
    t.WhatsNewPopup = QStringLiteral("Zobacz w notatniku");
    t.LicensePopup = QStringLiteral("Zobacz w notatniku");
    return t;
}

} // namespace

const QString TDM::MakerWebAddressDefault = QStringLiteral("http://www.morvela.pl");

void TDM::CreateWebUpdate()
{
    MakerWebAddress = MakerWebAddressDefault;
    WebUpdate = new webupdate::WebUpdate(this);
    WebUpdate->setUrl(QUrl(kUpdateUrl));
    // A staging (or test) server in place of both hosts: "host" or "host:port".
    const QString stagingHost = qEnvironmentVariable("MORVELA_UPDATE_HOST");
    if (!stagingHost.isEmpty()) {
        MakerWebAddress = QStringLiteral("http://") + stagingHost;
        WebUpdate->setUrl(QUrl(MakerWebAddress + QStringLiteral("/ftp/morvela.inf")));
    }
    WebUpdate->setAgent(QStringLiteral("Morvela"));
    WebUpdate->setLogging(true);
    WebUpdate->setLogFileName(QStringLiteral("WUPDATE.LOG"));
    WebUpdate->setTempDirectory(QStringLiteral("."));
    WebUpdate->setPublicKey(kUpdatePublicKey);
    WebUpdate->setCurrentVersion(QStringLiteral(MORVELA_FILE_VERSION));
    WebUpdate->setDateFormat(QStringLiteral("dd/MM/yyyy"));
    WebUpdate->setTimeFormat(QStringLiteral("hh:mm"));
    WebUpdateWizardPolish = polishTexts();
}

bool TDM::IsInternetReachable()
{
    const QUrl address(MakerWebAddress);
    if (address.host().isEmpty())
        return false;
    QTcpSocket client;
    client.connectToHost(address.host(), quint16(address.port(80)));
    if (!client.waitForConnected(kProbeTimeoutMs))
        return false;
    client.disconnectFromHost();
    if (client.state() != QAbstractSocket::UnconnectedState)
        client.waitForDisconnected(1000);
    return true;
}

void TDM::AutoWebUpdateTimerTimer(QTimer *Sender)
{
    // A tick while the check waits for the server starts no second check.
    if (updateCheckRunning_)
        return;
    // The update wizard has the component: check once it is closed.
    if (WebUpdate->isBusy()) {
        Sender->start();
        return;
    }
    updateCheckRunning_ = true;
    auto done = qScopeGuard([this] { updateCheckRunning_ = false; });

    int image = 2;
    QString title = QStringLiteral("Brak połączenia z serwerem - nie można sprawdzić aktualizacji");
    if (IsInternetReachable()) {
        if (WebUpdate->newVersionAvailable()) {
            image = 0;
            title = QStringLiteral("Dostępne są aktualizacje");
        } else {
            image = 1;
            title = QStringLiteral("Oprogramowaie jest aktalne");
        }
    }
    if (MainWindow) {
        MainWindow->SetStatusPanelImageIndex(MainWindowLink::UpdatePanel, image);
        MainWindow->SetStatusPanelHintTitle(MainWindowLink::UpdatePanel, title);
    }
    // The check runs once per program run.
    Sender->stop();
}
