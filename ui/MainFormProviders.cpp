// The provider side of the main window: new and modified providers through the provider
// editor, the enabled state that "Modyfikuj" passes on to the prescriptions group and the
// print button, hiding and restoring a provider, the show-hidden tick, the incremental
// search by short name and the list's find dialog.
#include "ui/MainFormUnit.h"

#include "data/DMUnit.h"
#include "data/SettingNames.h"
#include "dataset/CachedDataSet.h"
#include "dataset/qt/DBButton.h"
#include "dataset/qt/DBGrid.h"
#include "dataset/qt/DBNavigator.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "ui/SearchEdit.h"
#include "ui/SwiadczenodawcaFormUnit.h"
#include "widgets/FindDialog.h"
#include "widgets/GlowButton.h"
#include "widgets/OptionMenu.h"
#include "widgets/ToolbarGroup.h"

#include <QLineEdit>
#include <memory>

namespace {

const QString kHideRestoreNeutral = QStringLiteral(
    "Ukryj/odzyskaj dane świadczeniodawcy\\npozwala na ukrycie/odzyskanie danych dotyczących świadczeniodawcy na wykazie");
const QString kHide = QStringLiteral("Ukryj dane świadczeniodawcy\\npozwala na ukrycie danych dotyczących świadczeniodawcy");
const QString kRestore =
    QStringLiteral("Odzyskaj dane świadczeniodawcy\\npozwala na odzyskanie danych dotyczących świadczeniodawcy");

} // namespace

// These are the Polish texts of the grid find dialog. The prescription side copies them from
// SwAGFD only if SwAGFD already exists, so ConnectProviders must run before ConnectPrescriptions.
static widgets::FindDialog::Texts gridFindTexts()
{
    widgets::FindDialog::Texts t;
    t.caption = QStringLiteral("Znajdź ciąg znaków");
    t.textToFind = QStringLiteral("Znajdź ciąg znaków");
    t.direction = QStringLiteral("Kierunek");
    t.dirForwardRows = QStringLiteral("Naprzód (od góry do dołu)");
    t.dirForwardColumns = QStringLiteral("Naprzód (od lewej do prawej)");
    t.dirBackwardRows = QStringLiteral("Wstecz (od dołu do góry)");
    t.dirBackwardColumns = QStringLiteral("Wstecz(od prawe do lewej)");
    t.scope = QStringLiteral("Zakres");
    t.scopeAll = QStringLiteral("Wszystkie komórki");
    t.scopeCurrentRow = QStringLiteral("Tylko bieżący wiersz");
    t.scopeCurrentColumn = QStringLiteral("Tylko bieżąca kolumna");
    t.scopeSelected = QStringLiteral("Zaznaczone komórki");
    t.options = QStringLiteral("Opcje");
    t.optionCase = QStringLiteral("Rozróżniaj wielkość znaków");
    t.optionWholeWords = QStringLiteral("Uwzględniaj całe słowa");
    t.optionMatchFirst = QStringLiteral("Sprawdzaj od pierwszego znaku");
    t.optionIgnoreHtml = QStringLiteral("Ignoruj TAGi HTML");
    t.optionFixedCells = QStringLiteral("Szukaj w zablokowanych komórkach");
    t.optionWildcards = QStringLiteral("Korzystaj ze znaków specjalnych");
    t.ok = QStringLiteral("Ok");
    t.cancel = QStringLiteral("Anuluj");
    t.notFound = QStringLiteral("Nie znaleziono ciągu znaków");
    t.noMoreFound = QStringLiteral("Nie znaleziono kolejnych wystąpień ciągu znaków");
    return t;
}

// Creates the provider grid's find dialog and wires the provider buttons, the popup menu, the
// show-hidden tick and the search edit. Every slot runs under ui::guarded, so an exception becomes
// an error report instead of travelling on.
void TMainForm::ConnectProviders()
{
    SwAGFD = new widgets::FindDialog(SwGrid, this);
    SwAGFD->setTexts(gridFindTexts());
    SwAGFD->setDialogWidth(500);
    SwAGFD->setMessageFunction([](const QString &text, const QString &caption) { ui::messageBox(text, caption); });

    connect(NewSWButton, &QToolButton::clicked, this, ui::guarded([this] { NewSWButtonClick(); }));
    connect(ModifySwButton, &QToolButton::clicked, this, ui::guarded([this] { ModifySwButtonClick(); }));
    connect(ModifySwButton, &widgets::GlowButton::enabledChanged, this,
            ui::guarded([this](bool enabled) { ModifySwButtonEnabledChanged(enabled); }));
    connect(SwPM, &QMenu::aboutToShow, this, ui::guarded([this] { SwPMPopup(); }));
    connect(Usunswiadczeniodawce1, &QAction::triggered, this, ui::guarded([this] { Usunswiadczeniodawce1Click(); }));
    connect(Pokazujusunietych1, &QAction::triggered, this, ui::guarded([this] { Pokazujusunietych1Click(); }));
    connect(FindSwEdit, &QLineEdit::textChanged, this, ui::guarded([this] { FindSwEditChange(); }));
    // Leaving the search edit empties it.
    ui::onFocusMovedAway(FindSwEdit, [this] { FindSwEditExit(); });
    connect(SwNavigator, &dataset::DBNavigator::searchClicked, this, ui::guarded([this] { SwNavigatorBtnSearch(); }));
    // The edit paints its own background so that a search colour can show, starting from the
    // palette's normal base colour.
    FindSwEdit->setAutoFillBackground(true);
    ui::setSearchEditColor(FindSwEdit, QPalette().color(QPalette::Base));

    // The button's state was set before this connection existed; pass it on once.
    ModifySwButtonEnabledChanged(ModifySwButton->ownEnabled());
}

QColor TMainForm::FindSwEditColor() const
{
    return ui::searchEditColor(FindSwEdit);
}

void TMainForm::NewSWButtonClick()
{
    EditProvider(true);
}

void TMainForm::ModifySwButtonClick()
{
    EditProvider(false);
}

// On ui::kOk the id is read before close(), because reopening loses the current row. For example,
// a provider with SW_Id 42 is located again after the reload, and the grid scrolls to it.
void TMainForm::EditProvider(bool newProvider)
{
    // The dialog exists before the list changes state, and goes whatever the result.
    auto dialog = std::make_unique<TSwiadczeniodawcaForm>(this);
    dataset::CachedDataSet *sw = DM->SwCDS;
    if (newProvider)
        sw->append();
    else
        sw->edit();
    if (dialog->exec() != ui::kOk)
        return;
    const int id = sw->fieldByName(QStringLiteral("SW_Id")).asInteger();
    sw->close();
    sw->open();
    sw->locate(QStringLiteral("SW_Id"), id);
    SwGrid->scrollToCurrent();
}

// Both ReceptyATB and ShowButton are usable only while Modyfikuj is. ModifyRecButtonEnabledChanged
// also sets ShowButton, so ShowButton follows whichever of the two buttons changed last.
void TMainForm::ModifySwButtonEnabledChanged(bool Enabled)
{
    ReceptyATB->setEnabled(Enabled);
    ShowButton->setEnabled(Enabled);
}

// Runs just before the popup appears. With the list closed or empty, the item is greyed and shows
// the neutral caption. Otherwise its caption says whether choosing it hides the current provider
// (SW_Active true) or restores it. adjustSize then refits the menu to the new caption.
void TMainForm::SwPMPopup()
{
    SwPM->setUpdatesEnabled(false);
    dataset::CachedDataSet *sw = DM->SwCDS;
    if (!sw->active() || sw->isEmpty()) {
        Usunswiadczeniodawce1->setText(kHideRestoreNeutral);
        Usunswiadczeniodawce1->setEnabled(false);
    } else {
        Usunswiadczeniodawce1->setEnabled(true);
        Usunswiadczeniodawce1->setText(sw->fieldByName(QStringLiteral("SW_Active")).asBoolean() ? kHide : kRestore);
    }
    SwPM->setUpdatesEnabled(true);
    SwPM->adjustSize();
}

// Toggles SW_Active of the current provider; only hiding asks for confirmation, while restoring
// happens at once. The id is taken before the post and the reload, and locate returns to it
// afterwards. The prescription list is reopened as well.
void TMainForm::Usunswiadczeniodawce1Click()
{
    dataset::CachedDataSet *sw = DM->SwCDS;
    if (sw->fieldByName(QStringLiteral("SW_Active")).asBoolean()) {
        const QString question = QStringLiteral("Czy ukryć dane %1?")
                                     .arg(sw->fieldByName(QStringLiteral("SW_NazwaSkrocona")).asString());
        if (ui::messageBox(question, QStringLiteral("Potwierdzenie"), ui::Buttons::OkCancel) != ui::kOk)
            return;
    }
    const int id = sw->fieldByName(QStringLiteral("SW_Id")).asInteger();
    sw->edit();
    dataset::Field &active = sw->fieldByName(QStringLiteral("SW_Active"));
    active.setAsBoolean(!active.asBoolean());
    sw->post();
    sw->close();
    sw->open();
    sw->locate(QStringLiteral("SW_Id"), id);
    DM->RecCDS->close();
    DM->RecCDS->open();
}

// Stores the tick, then reopens the provider list and then the prescription list, so both are read
// again under the new setting.
void TMainForm::Pokazujusunietych1Click()
{
    DM->WriteBoolSetting(settings::WyswietlajDelSw, Pokazujusunietych1->isChecked());
    DM->SwCDS->close();
    DM->SwCDS->open();
    DM->RecCDS->close();
    DM->RecCDS->open();
}

void TMainForm::FindSwEditChange()
{
    // Each change of the text moves the provider list by its short name, SW_NazwaSkrocona.
    ui::searchAsTyped(FindSwEdit, *DM->SwCDS, QStringLiteral("SW_NazwaSkrocona"));
}

void TMainForm::FindSwEditExit()
{
    FindSwEdit->clear();
}

void TMainForm::SwNavigatorBtnSearch()
{
    SwAGFD->execute();
}
