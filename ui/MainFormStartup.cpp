// The main window's start-up: FormShow and the version text.
#include "ui/MainFormUnit.h"

#include "data/DMUnit.h"
#include "data/Schema.h"
#include "data/SettingNames.h"
#include "dataset/CachedDataSet.h"
#include "dataset/MemTable.h"
#include "dataset/qt/DBButton.h"
#include "dataset/qt/DBGrid.h"
#include "dataset/qt/DBNavigator.h"
#include "registry/RegistryStore.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "widgets/FileNameEdit.h"
#include "widgets/OfficeStatusBar.h"

#include <QDir>
#include <QHeaderView>
#include <QLocale>
#include <QTimer>

#ifndef MORVELA_FILE_VERSION
#define MORVELA_FILE_VERSION ""
#endif

namespace {

// A settings file far larger than the program ever writes is not read: it is put aside
// under a name that says why, the user is told, and the program goes on with its default
// settings.
void setAsideOversizedSettings()
{
    registry::RegistryStore store;
    const registry::RegistryStore::SetAside found = store.setAsideOversized();
    if (!found.oversized)
        return;
    const QString size = QLocale(QLocale::Polish).formattedDataSize(found.size, 1, QLocale::DataSizeTraditionalFormat);
    QString text = QStringLiteral("Plik ustawień \u201e%1\u201d ma %2, a program zapisuje w nim tylko kilka "
                                  "kilobajtów, więc nie jest to plik ustawień programu albo został uszkodzony. "
                                  "Program go nie wczytał. ")
                       .arg(QDir::toNativeSeparators(store.filePath()), size);
    if (!found.keptAs.isEmpty())
        text += QStringLiteral("Plik został odłożony pod nazwą \u201e%1\u201d (nic nie zostało usunięte), a program "
                               "uruchamia się z ustawieniami domyślnymi.")
                    .arg(QDir::toNativeSeparators(found.keptAs));
    else
        text += QStringLiteral("Nie można też zmienić jego nazwy: program działa z ustawieniami domyślnymi i nie "
                               "zapisze zmian ustawień, dopóki ten plik nie zostanie przeniesiony w inne miejsce."
                               "\n\nSzczegóły: %1")
                    .arg(found.error);
    ui::messageBox(text, ui::applicationTitle());
}

} // namespace

QString TMainForm::FileVersion()
{
    return QStringLiteral(MORVELA_FILE_VERSION);
}

void TMainForm::ShowVersion()
{
    StatusBar->setPanelText(VersionPanel, QStringLiteral("wer.: ") + FileVersion());
}

void TMainForm::bindDataModule()
{
    DM->MainWindow = this;
    SwGrid->setDataSource(DM->SWDS);
    SwNavigator->setDataSource(DM->SWDS);
    newSwEnabler_->setDataSource(DM->SWDS);
    modifySwEnabler_->setDataSource(DM->SWDS);
    RecGrid->setDataSource(DM->RecDS);
    RecNavigator->setDataSource(DM->RecDS);
    addRecEnabler_->setDataSource(DM->RecDS);
    modifyRecEnabler_->setDataSource(DM->RecDS);
}

void TMainForm::defineRangeTableFields()
{
    DM->VT->clearFields();
    DM->VT->fieldDefs().clear();
    DM->VT->fieldDefs().add(QStringLiteral("Początkowy"), dataset::FieldType::String, 30, false);
    DM->VT->fieldDefs().add(QStringLiteral("Końcowy"), dataset::FieldType::String, 30, false);
    DM->VT->fieldDefs().add(QStringLiteral("Ilość"), dataset::FieldType::Integer, 0, false);
}

void TMainForm::FormShow()
{
    bindDataModule();

    // The database in the program's folder, with its tables brought up to date (the schema
    // script and the column upgrades ignore their errors: on a database that has them
    // already they fail harmlessly).
    schema::OpenDatabase(*DM, this);

    setAsideOversizedSettings();

    // The print template the user chose last time, or the one shipped with the program.
    SzablonEdit->setText(DM->ReadStringSetting(settings::SzablonWydruju, QStringLiteral("recepta02.fr3")));

    // The template's file dialogs open in the program's folder, where templates live.
    SzablonEdit->setInitialDir(DM->GetAppDir());
    frxDesigner.openDir = DM->GetAppDir();

    // The menu options as the user left them; setting a tick runs no click handler, so
    // nothing is saved back or refreshed yet.
    Pokazujusunietych1->setChecked(DM->ReadBoolSetting(settings::WyswietlajDelSw, false));
    Pokazujwydrukowanereceptynumoliwiawywietlanienawykazienumeryreceptktrezostayjuwydrukowane1->setChecked(
        DM->ReadBoolSetting(settings::WyswietlajDelRec, false));
    Drukujramkiwrecepcie1->setChecked(DM->ReadBoolSetting(settings::DrukujRamki, true));
    Drukujlinierozdzielajce1->setChecked(DM->ReadBoolSetting(settings::LinieRozdzielajace, true));
    DrukujOkladke->setChecked(DM->ReadBoolSetting(settings::DrukujOkladke, true));
    SkladajWBloczki->setChecked(DM->ReadBoolSetting(settings::SkladajWBloczki, true));

    // The program's version in the status bar.
    ShowVersion();

    // The provider list; its rules read the option ticks above and fill the status bar's
    // provider and prescription panels, so it opens only after both are in place.
    DM->SwCDS->open();

    // One update check, 3 seconds from now, once the window is up and responsive.
    DM->AutoWebUpdateTimer->start();

    // The range table's fields, ready for the pool editor and the XML pool import.
    defineRangeTableFields();
}
