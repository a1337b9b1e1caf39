// The main window's start-up: FormShow and the version text.
#include "ui/MainFormUnit.h"

#include "DMUnit.h"
#include "Schema.h"
#include "SettingNames.h"
#include "dataset/CachedDataSet.h"
#include "dataset/MemTable.h"
#include "dataset/qt/DBButton.h"
#include "dataset/qt/DBGrid.h"
#include "dataset/qt/DBNavigator.h"
#include "widgets/FileNameEdit.h"
#include "widgets/OfficeStatusBar.h"

#include <QHeaderView>
#include <QTimer>

#ifndef MORVELA_FILE_VERSION
#define MORVELA_FILE_VERSION ""
#endif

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

    // 1-6: sessions and aliases on the program's folder, both databases, then the schema
    // script and the column upgrades (these two ignore their errors).
    schema::OpenDatabase(*DM, this);

    // 7: the template file.
    SzablonEdit->setText(DM->ReadStringSetting(settings::SzablonWydruju, QStringLiteral("recepta02.fr3")));

    // 8: where the template dialogs start.
    SzablonEdit->setInitialDir(DM->GetAppDir());
    frxDesigner.openDir = DM->GetAppDir();

    // 9: the option ticks; setting a tick runs no click handler.
    Pokazujusunietych1->setChecked(DM->ReadBoolSetting(settings::WyswietlajDelSw, false));
    Pokazujwydrukowanereceptynumoliwiawywietlanienawykazienumeryreceptktrezostayjuwydrukowane1->setChecked(
        DM->ReadBoolSetting(settings::WyswietlajDelRec, false));
    Drukujramkiwrecepcie1->setChecked(DM->ReadBoolSetting(settings::DrukujRamki, true));
    Drukujlinierozdzielajce1->setChecked(DM->ReadBoolSetting(settings::LinieRozdzielajace, true));
    DrukujOkladke->setChecked(DM->ReadBoolSetting(settings::DrukujOkladke, true));
    SkladajWBloczki->setChecked(DM->ReadBoolSetting(settings::SkladajWBloczki, true));

    // 10
    ShowVersion();

    // 11: the provider list (its rules read the ticks of step 9 and fill panels 2 and 3).
    DM->SwCDS->open();

    // 12: one update check, 3 seconds from now.
    DM->AutoWebUpdateTimer->start();

    // 13: the fields of the range table.
    defineRangeTableFields();
}
