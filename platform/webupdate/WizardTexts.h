#pragma once
// The texts of the update wizard, one per message or button; the program supplies them in
// its language.
#include <QString>

namespace webupdate {

// The wizard's texts, one per message or button.
struct WizardTexts {
    QString Welcome, StartButton, NextButton, ExitButton, RestartButton, CancelButton, FailedDownload,
        GetUpdateButton, NewVersionFound, NewVersion, NoNewVersionAvail, NewVersionAvail, CurrentVersion,
        NoFilesFound, NoUpdateOnServer, CannotConnect, WhatsNew, License, AcceptLicense, NotAcceptLicense,
        ComponentsAvail, DownloadingFiles, CurrentProgress, TotalProgress, UpdateComplete, RestartInfo,
        WhatsNewPopup, LicensePopup;
};

} // namespace webupdate
