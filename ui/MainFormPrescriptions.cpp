// The prescription side of the main window and the controls that serve the whole program:
// the print options and the show-printed filter (menu ticks stored as settings), the
// incremental search of the number list, the print buttons that follow the list, the
// template name, the application menu and the status bar's update and web-page panels.
#include "data/DMUnit.h"
#include "data/SettingNames.h"
#include "dataset/CachedDataSet.h"
#include "dataset/qt/DBGrid.h"
#include "dataset/qt/DBNavigator.h"
#include "ui/ErrorReport.h"
#include "ui/KonfiguracjaFormUnit.h"
#include "ui/MainFormUnit.h"
#include "ui/MessageBox.h"
#include "ui/SearchEdit.h"
#include "webupdate/WebUpdate.h"
#include "webupdate/WebUpdateWizard.h"
#include "widgets/FindDialog.h"
#include "widgets/FileNameEdit.h"
#include "widgets/GlowButton.h"
#include "widgets/OfficeStatusBar.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QUrl>

QString TMainForm::MakerPageAddress()
{
    return QStringLiteral("http://") + MakerHost;
}

void TMainForm::ConnectPrescriptions()
{
    auto tick = [this](QAction *item, void (TMainForm::*handler)(QAction *)) {
        connect(item, &QAction::triggered, this, ui::guarded([this, item, handler] { (this->*handler)(item); }));
    };
    tick(Drukujramkiwrecepcie1, &TMainForm::Drukujramkiwrecepcie1Click);
    tick(Drukujlinierozdzielajce1, &TMainForm::Drukujlinierozdzielajce1Click);
    tick(SkladajWBloczki, &TMainForm::SkladajWBloczkiClick);
    tick(DrukujOkladke, &TMainForm::DrukujOkladkeClick);
    tick(Pokazujwydrukowanereceptynumoliwiawywietlanienawykazienumeryreceptktrezostayjuwydrukowane1,
         &TMainForm::Pokazujwydrukowanereceptynumoliwiawywietlanienawykazienumeryreceptktrezostayjuwydrukowane1Click);

    connect(FindRecEdit, &QLineEdit::textChanged, this, ui::guarded([this] { FindRecEditChange(); }));
    ui::onFocusMovedAway(FindRecEdit, [this] { FindRecEditExit(); });

    // The find dialog of the number grid: the texts of the provider grid's (made first).
    RecAGFD = new widgets::FindDialog(RecGrid, this);
    if (SwAGFD)
        RecAGFD->setTexts(SwAGFD->texts());
    RecAGFD->setDialogWidth(500);
    RecAGFD->setMessageFunction([](const QString &text, const QString &caption) { ui::messageBox(text, caption); });
    connect(RecNavigator, &dataset::DBNavigator::searchClicked, this, ui::guarded([this] { RecNavigatorBtnSearch(); }));

    connect(ModifyRecButton, &widgets::GlowButton::enabledChanged, this,
            ui::guarded([this](bool enabled) { ModifyRecButtonEnabledChanged(enabled); }));
    connect(SzablonEdit, &widgets::FileNameEdit::textChanged, this, ui::guarded([this] { SzablonEditChange(); }));
    connect(Konfiguracja, &QAction::triggered, this, ui::guarded([this] { KonfiguracjaClick(); }));
    connect(StatusBar, &widgets::OfficeStatusBar::panelClicked, this,
            ui::guarded([this](int index) { StatusBarPanelClick(index); }));
    connect(StatusBar, &widgets::OfficeStatusBar::anchorClicked, this,
            ui::guarded([this](const QString &anchor) { StatusBarAnchorClick(anchor); }));

    // The button's state was set before this connection existed; pass it on once.
    ModifyRecButtonEnabledChanged(ModifyRecButton->ownEnabled());
}

// --- option ticks: the item has already toggled its tick; store the new state ---

void TMainForm::Drukujramkiwrecepcie1Click(QAction *Sender)
{
    DM->WriteBoolSetting(settings::DrukujRamki, Sender->isChecked());
}

void TMainForm::Drukujlinierozdzielajce1Click(QAction *Sender)
{
    DM->WriteBoolSetting(settings::LinieRozdzielajace, Sender->isChecked());
}

void TMainForm::SkladajWBloczkiClick(QAction *Sender)
{
    DM->WriteBoolSetting(settings::SkladajWBloczki, Sender->isChecked());
}

void TMainForm::DrukujOkladkeClick(QAction *Sender)
{
    DM->WriteBoolSetting(settings::DrukujOkladke, Sender->isChecked());
}

void TMainForm::Pokazujwydrukowanereceptynumoliwiawywietlanienawykazienumeryreceptktrezostayjuwydrukowane1Click(
    QAction *Sender)
{
    DM->WriteBoolSetting(settings::WyswietlajDelRec, Sender->isChecked());
    // The list's open rules read the tick: printed numbers listed or not.
    DM->RecCDS->close();
    DM->RecCDS->open();
}

// --- incremental search of the number list ---

void TMainForm::FindRecEditChange()
{
    ui::searchAsTyped(FindRecEdit, *DM->RecCDS, QStringLiteral("REC_Numer"));
}

void TMainForm::FindRecEditExit()
{
    FindRecEdit->clear();
}

void TMainForm::RecNavigatorBtnSearch()
{
    RecAGFD->execute();
}

// --- print buttons follow the list ---

void TMainForm::ModifyRecButtonEnabledChanged(bool Enabled)
{
    ShowButton->setEnabled(Enabled);
    PDFButton->setEnabled(Enabled);
}

// --- template name: every change is stored as it stands ---

void TMainForm::SzablonEditChange()
{
    DM->WriteStringSetting(settings::SzablonWydruju, SzablonEdit->text());
}

// --- application menu ---

void TMainForm::KonfiguracjaClick()
{
    TKonfiguracjaForm form(this);
    form.exec();
}

// --- status bar ---

void TMainForm::StatusBarPanelClick(int PanelIndex)
{
    if (PanelIndex == UpdatePanel) {
        DM->WebUpdate->setAgent(QStringLiteral("Morvela"));
        webupdate::WebUpdateWizard wizard(DM->WebUpdate, DM->WebUpdateWizardPolish, this);
        wizard.setProgramFolder(DM->GetAppDir());
        wizard.execute(true);
    } else if (PanelIndex == LinkPanel) {
        QDesktopServices::openUrl(QUrl(MakerPageAddress()));
    }
}

void TMainForm::StatusBarAnchorClick(const QString &Anchor)
{
    // Only web addresses are handed to the desktop; the maker's page itself opens through
    // the click on its panel.
    const QUrl target(Anchor);
    if (target.isValid() && (target.scheme() == u"http" || target.scheme() == u"https") && !target.host().isEmpty())
        QDesktopServices::openUrl(target);
}
