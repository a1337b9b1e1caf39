/*
 * Builds the main window in its constructor: the toolbar pager with the application menu and
 * template edit, three toolbar groups with data-aware enablers, their option menus, two list
 * panels side by side in a splitter, and the status bar; the Connect* calls then wire handlers
 * that live in the window's other files. The data module reads option ticks and drives status
 * panels through the MainWindowLink overrides. No data is touched here: showEvent queues FormShow
 * once, after the first non-spontaneous show. The global MainForm points at the first window
 * constructed, and that window's destructor clears it.
 */
#include "ui/MainFormUnit.h"

#include "dataset/qt/DBButton.h"
#include "dataset/qt/DBGrid.h"
#include "dataset/qt/DBNavigator.h"
#include "ui/ErrorReport.h"
#include "widgets/ApplicationMenu.h"
#include "widgets/CaptionPanel.h"
#include "widgets/CompactCellDelegate.h"
#include "widgets/FileNameEdit.h"
#include "widgets/GlowButton.h"
#include "widgets/GripSplitter.h"
#include "widgets/OfficeStatusBar.h"
#include "widgets/OptionMenu.h"
#include "widgets/RoundButton.h"
#include "widgets/RowIndicatorHeader.h"
#include "widgets/ToolbarGroup.h"
#include "widgets/ToolbarPager.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

// Set only by the first window constructed; a later window leaves it alone, and a destructor
// resets it only when it points at that same window.
TMainForm *MainForm = nullptr;

// buildStatusBar puts this host into the visible text of panel 5's link.
const QString TMainForm::MakerHost = QStringLiteral("www.morvela.pl");

namespace {

// Gives the grid's columns their widths, again whenever its list is reset.
void keepColumnWidths(dataset::DBGrid *grid, const QList<int> &widths)
{
    // Captures the grid pointer and its own copy of the widths, so the handler still has them
    // after buildBody's temporary list is gone; width i goes to section i, so {315, 80, 80} sizes
    // the first three columns.
    auto apply = [grid, widths] {
        for (int i = 0; i < widths.size(); ++i)
            grid->horizontalHeader()->resizeSection(i, widths.at(i));
    };
    // Applied once now for the columns already set, then again on each modelReset; the connection
    // uses the grid as context, so it ends when the grid is destroyed.
    apply();
    QObject::connect(grid->tableModel(), &QAbstractItemModel::modelReset, grid, apply);
}

} // namespace

// The window has no system frame, so it keeps a 1-pixel layout margin and draws its own outline in
// paintEvent.
TMainForm::TMainForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    if (!MainForm)
        MainForm = this;
    setWindowTitle(QStringLiteral("Morvela - program do drukowania seryjnego recept"));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // Both image lists are filled before any builder asks them for an icon.
    IL32.addNumberedFiles(QStringLiteral(":/icons/il32"));
    IL16.addNumberedFiles(QStringLiteral(":/icons/il16"));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(1, 1, 1, 1); // room for the window's outline
    root->setSpacing(0);

    // The order matters: buildGroups adds groups to the pager made by buildPager, buildOptionMenus
    // hangs menus on those groups, and the Connect* calls need every widget to exist already.
    buildPager();
    buildGroups();
    buildOptionMenus();
    root->addWidget(ATBP);
    buildBody();
    root->addWidget(AdvSplitter1, 1);
    buildStatusBar();
    root->addWidget(StatusBar);
    ConnectProviders();
    ConnectPrescriptions();
    ConnectPool();
    ConnectPrintRun();

    // The starting size 871 is also the width that buildBody's splitter sizes assume; without a
    // primary screen the window is not moved.
    resize(871, 599);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TMainForm::~TMainForm()
{
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::buildPager()
{
    ATBP = new widgets::ToolbarPager(this);
    ATBP->setCaption(QStringLiteral("Morvela - seryjne drukowanie recept"));

    MenuButton = ATBP->menuButton();
    MenuButton->setText(QStringLiteral("Menu"));
    AdvPreviewMenu = new widgets::ApplicationMenu(this);
    Konfiguracja = AdvPreviewMenu->addItem(QStringLiteral("Konfiguracja"), IL32.icon(3));
    AdvPreviewMenu->addSeparator();
    Zakoncz = AdvPreviewMenu->addItem(QStringLiteral("Zakończ"), IL32.icon(2));
    MenuButton->setMenu(AdvPreviewMenu);
    // The menu item Zakończ and a double click on the menu button both end up in ZakonczClick,
    // which closes the window.
    connect(Zakoncz, &QAction::triggered, this, ui::guarded([this] { ZakonczClick(); }));
    connect(MenuButton, &widgets::RoundButton::doubleClicked, this, ui::guarded([this] { ZakonczClick(); }));

    SzablonEdit = new widgets::FileNameEdit;
    SzablonEdit->setFixedWidth(350);
    // Only a starting text: FormShow replaces it with the template saved in the settings, falling
    // back to the same file name.
    SzablonEdit->setText(QStringLiteral("recepta02.fr3"));
    SzablonEdit->setEmptyText(QStringLiteral("domyślny szablon: recepta02.fr3"));
    SzablonEdit->setButtonHint(QStringLiteral("Wybierz szablon|"));
    SzablonEdit->setDialogTitle(QStringLiteral("Wskaż plik szablonu wydruku recepty"));
    SzablonEdit->setFilter(QStringLiteral("Szablony wydruku [*.fr3]|*.fr3"));
    SzablonEdit->setDefaultExt(QStringLiteral("fr3"));
    ATBP->addQuickAccessWidget(SzablonEdit);

    const int page = ATBP->addPage(QStringLiteral("Zarządzanie"));
    ATBP1 = ATBP->page(page);
}

void TMainForm::buildGroups()
{
    // Makes one large toolbar button whose icon is the given index into the 32-pixel list.
    auto large = [this](const QString &caption, int image) {
        return widgets::GlowButton::large(caption, IL32.icon(image));
    };
    SwiadczeniodawcyATB = new widgets::ToolbarGroup(QStringLiteral("Świadczeniodawcy"));
    NewSWButton = large(QStringLiteral("Nowy"), 4);
    ModifySwButton = large(QStringLiteral("Modyfikuj"), 5);
    SwiadczeniodawcyATB->addWidget(NewSWButton);
    SwiadczeniodawcyATB->addWidget(ModifySwButton);

    ReceptyATB = new widgets::ToolbarGroup(QStringLiteral("Recepty"));
    AddRecButton = large(QStringLiteral("Nowa pula"), 7);
    ModifyRecButton = large(QStringLiteral("Modyfikuj"), 8);
    ReceptyATB->addWidget(AddRecButton);
    ReceptyATB->addWidget(ModifyRecButton);

    DrukowanieATB = new widgets::ToolbarGroup(QStringLiteral("Drukowanie"));
    ShowButton = large(QStringLiteral("Wydruk"), 9);
    DesignButton = large(QStringLiteral("Modyfikuj"), 10);
    PDFButton = large(QStringLiteral("Eksport do pdf"), 12);
    DrukowanieATB->addWidget(ShowButton);
    DrukowanieATB->addWidget(DesignButton);
    DrukowanieATB->addWidget(PDFButton);

    const int page = 0;
    ATBP->addGroup(page, SwiadczeniodawcyATB);
    ATBP->addGroup(page, ReceptyATB);
    ATBP->addGroup(page, DrukowanieATB);

    // The data-aware buttons: disabled while their list is closed, and for the reasons of each.
    using dataset::DisableReason;
    // Each enabler is created with its button passed to it and gets its data source only later, in
    // bindDataModule called from FormShow. The New and Add buttons leave out Empty so that they
    // still work on an empty list; the two Modify buttons also need a current record.
    auto enabler = [](QWidget *button, dataset::DisableReasons reasons) {
        auto *e = new dataset::DataAwareEnabler(button);
        e->setReasons(reasons);
        return e;
    };
    newSwEnabler_ = enabler(NewSWButton, DisableReason::ReadOnly | DisableReason::Editing);
    modifySwEnabler_ = enabler(ModifySwButton, DisableReason::ReadOnly | DisableReason::Editing | DisableReason::Empty);
    addRecEnabler_ = enabler(AddRecButton, DisableReason::ReadOnly | DisableReason::Editing);
    modifyRecEnabler_ = enabler(ModifyRecButton, DisableReason::ReadOnly | DisableReason::Editing | DisableReason::Empty);
}

void TMainForm::buildOptionMenus()
{
    // In these option texts "\\n" yields a backslash followed by n in the string, not a newline
    // character.
    SwPM = new widgets::OptionMenu(this);
    Usunswiadczeniodawce1 = SwPM->addOption(QStringLiteral(
        "Ukryj/odzyskaj dane świadczeniodawcy\\npozwala na ukrycie/odzyskanie danych dotyczących świadczeniodawcy na wykazie"));
    N1 = SwPM->addSeparator();
    Pokazujusunietych1 = SwPM->addOption(QStringLiteral(
        "Pokazuj ukrytych\\n pokazuj usuniętych świadczeniodawców na wykazie"), true);
    SwiadczeniodawcyATB->setOptionMenu(SwPM);

    ReceptyPM = new widgets::OptionMenu(this);
    Pokazujwydrukowanereceptynumoliwiawywietlanienawykazienumeryreceptktrezostayjuwydrukowane1 = ReceptyPM->addOption(
        QStringLiteral("Pokazuj wydrukowane recepty\\numożliwia wyświetlanie na wykazie numery recept, które zostały już wydrukowane"),
        true);
    ReceptyATB->setOptionMenu(ReceptyPM);

    DrukowaniePM = new widgets::OptionMenu(this);
    Drukujramkiwrecepcie1 = DrukowaniePM->addOption(
        QStringLiteral("Drukuj ramki w recepcie\\npozwala określić, czy drukowane będą ramki recepty"), true);
    Drukujlinierozdzielajce1 = DrukowaniePM->addOption(
        QStringLiteral("Drukuj linie rozdzielające\\npozwala określić, czy pomiędzy receptami mają być drukowane"
                       "\\nlinie ułatwiające przycięcie papieru"),
        true);
    SkladajWBloczki = DrukowaniePM->addOption(
        QStringLiteral("Układaj recepty w stos\\ndostosowuje klejność wydruku recept tak, aby było możliwe "
                       "składanie ich w bloczki recept"),
        true);
    DrukujOkladke = DrukowaniePM->addOption(
        QStringLiteral("Drukuj okładkę i pokwitowanie\\numozliwia wydrukowanie dodatkowej strony z okładką, "
                       "motywem reklamowym i pokwitowaniem otrzymania bloczku"),
        true);
    // The four print options start ticked; FormShow later replaces each tick with its stored
    // setting, whose default is also true.
    for (QAction *a : {Drukujramkiwrecepcie1, Drukujlinierozdzielajce1, SkladajWBloczki, DrukujOkladke})
        a->setChecked(true);
    DrukowanieATB->setOptionMenu(DrukowaniePM);
}

// Creates the search strip, navigator and grid of one list and hands them back through the
// reference parameters, so the caller's fields are set and it can go on configuring them; the grid
// takes all spare width beside the top-aligned navigator.
QWidget *TMainForm::buildListPanel(widgets::CaptionPanel *panel, QWidget *&searchStrip, QLineEdit *&findEdit,
                                   dataset::DBNavigator *&navigator, dataset::DBGrid *&grid)
{
    searchStrip = new QWidget;
    searchStrip->setFixedHeight(41);
    auto *strip = new QVBoxLayout(searchStrip);
    strip->setContentsMargins(6, 3, 6, 4);
    strip->setSpacing(1);
    auto *label = new QLabel(QStringLiteral("Znajdź"));
    findEdit = new QLineEdit;
    findEdit->setFixedWidth(200);
    findEdit->setFixedHeight(20);
    label->setBuddy(findEdit);
    strip->addWidget(label);
    strip->addWidget(findEdit);
    panel->contentLayout()->addWidget(searchStrip);

    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    navigator = new dataset::DBNavigator;
    navigator->setOrientation(Qt::Vertical);
    navigator->setVisibleButtons({dataset::DBNavigator::First, dataset::DBNavigator::Prior,
                                  dataset::DBNavigator::Next, dataset::DBNavigator::Last,
                                  dataset::DBNavigator::Refresh, dataset::DBNavigator::Search,
                                  dataset::DBNavigator::SetBookmark, dataset::DBNavigator::GotoBookmark});
    grid = new dataset::DBGrid;
    grid->setVerticalHeader(new widgets::RowIndicatorHeader(20, grid));
    grid->setItemDelegate(new widgets::CompactCellDelegate(grid));
    // Rows are the font's line height plus 6 pixels; a 13-pixel line gives 19-pixel rows.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->setShowGrid(true);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(navigator, 0, Qt::AlignTop);
    row->addWidget(grid, 1);
    panel->contentLayout()->addWidget(body, 1);
    return body;
}

void TMainForm::buildBody()
{
    AdvSplitter1 = new widgets::GripSplitter(Qt::Horizontal, this);

    AdvPanel1 = new widgets::CaptionPanel(QStringLiteral("Świadczeniodawcy/lekarze"));
    buildListPanel(AdvPanel1, AdvPanel3, FindSwEdit, SwNavigator, SwGrid);
    SwNavigator->setHints({QStringLiteral("Pierwszy|"), QStringLiteral("Poprzedni|"), QStringLiteral("Następny|"),
                           QStringLiteral("Ostatni|"), QStringLiteral("Odśwież|"), QStringLiteral("Znajdź|"),
                           QStringLiteral("Zakładka|"), QStringLiteral("Przejdź do zakładki|")});
    SwGrid->setColumns({{QStringLiteral("SW_NazwaSkrocona"), QStringLiteral("Nazwa świadczeniodawcy, lekarza")},
                        {QStringLiteral("SW_REGON"), QStringLiteral("REGON")},
                        {QStringLiteral("SW_PrWyk"), QStringLiteral("Pr. wyk. zaw.")}});
    keepColumnWidths(SwGrid, {315, 80, 80});

    AdvPanel2 = new widgets::CaptionPanel(QStringLiteral("Recepty"));
    buildListPanel(AdvPanel2, AdvPanel4, FindRecEdit, RecNavigator, RecGrid);
    // Narrower than the 200 pixels buildListPanel gives every find edit.
    FindRecEdit->setFixedWidth(160);
    RecNavigator->setHints({QStringLiteral("Pierwsza|"), QStringLiteral("Poprzednia|"), QStringLiteral("Następna|"),
                            QStringLiteral("Ostatnia|"), QStringLiteral("Odśwież|"), QStringLiteral("Znajdź|"),
                            QStringLiteral("Zakładka|"), QStringLiteral("Przejdź dozakładki|")});
    RecGrid->setColumns({{QStringLiteral("REC_Numer"), QStringLiteral("Numer recepty")},
                         {QStringLiteral("REC_Closed"), QStringLiteral("Wydrukowana"), Qt::AlignCenter}});
    keepColumnWidths(RecGrid, {140, 80});

    AdvSplitter1->addWidget(AdvPanel1);
    AdvSplitter1->addWidget(AdvPanel2);
    AdvSplitter1->setStretchFactor(0, 1);
    AdvSplitter1->setStretchFactor(1, 0);
    // The right panel starts at 300 pixels and the left one gets the rest of the 871-pixel
    // starting width; with a 5-pixel handle that is 566 and 300. The stretch factors send any
    // later extra width to the provider panel only.
    AdvSplitter1->setSizes({871 - 300 - AdvSplitter1->handleWidth(), 300});
}

void TMainForm::buildStatusBar()
{
    StatusBar = new widgets::OfficeStatusBar(this);
    StatusBar->setImages(&IL16);
    // The order of these additions fixes the panel indexes numbered in the comments; the named
    // panels used below refer to those positions.
    StatusBar->addTextPanel();  // 0: version
    StatusBar->addTextPanel();  // 1
    StatusBar->addTextPanel();  // 2: providers
    StatusBar->addTextPanel();  // 3: prescriptions
    StatusBar->addImagePanel(); // 4: update status
    StatusBar->setPanelImageIndex(UpdatePanel, 2);
    StatusBar->setPanelHint(UpdatePanel, QStringLiteral("Nie można określić"),
                            QStringLiteral("Pozwala określić, czy są dostępne aktualizacje programu."));
    StatusBar->addTextPanel(50); // 5: the maker's page
    StatusBar->setSizeGripEnabled(true);
    // The visible text is built from MakerHost, while the href is a fixed anchor that the
    // anchor-click handler receives.
    StatusBar->setPanelText(LinkPanel, QStringLiteral("<a href=\"mmm\">http:\\\\%1</a>").arg(MakerHost));
}

bool TMainForm::ShowHiddenProvidersTicked() const
{
    // Read live from the menu tick each time the data module asks, so a change applies at its next
    // refresh.
    return Pokazujusunietych1->isChecked();
}

bool TMainForm::ShowPrintedPrescriptionsTicked() const
{
    return Pokazujwydrukowanereceptynumoliwiawywietlanienawykazienumeryreceptktrezostayjuwydrukowane1->isChecked();
}

void TMainForm::SetStatusPanelText(int panel, const QString &text)
{
    StatusBar->setPanelText(panel, text);
}

void TMainForm::SetStatusPanelImageIndex(int panel, int imageIndex)
{
    StatusBar->setPanelImageIndex(panel, imageIndex);
}

void TMainForm::SetStatusPanelHintTitle(int panel, const QString &title)
{
    // Replaces only the title; the panel's existing note is read back and kept.
    StatusBar->setPanelHint(panel, title, StatusBar->panelHintNote(panel));
}

void TMainForm::UpdateStatusBar()
{
    // Repaints at once instead of scheduling a paint, so new panel contents show even while a long
    // task keeps the event loop busy.
    StatusBar->repaint();
}

void TMainForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, for example restoring after a minimize; the
    // flag is set before queuing so that no later show queues a second start-up.
    if (!startupScheduled_ && !event->spontaneous()) {
        startupScheduled_ = true;
        // Right after the window has appeared, before any input is handled, so that an error
        // report of the start-up shows over the window.
        QMetaObject::invokeMethod(this, [this] {
            ui::runGuarded([this] { FormShow(); });
            startupDone_ = true;
        }, Qt::QueuedConnection);
    }
}

void TMainForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QColor(0x6f, 0x8c, 0xb0));
    // Drawn inside the 1-pixel margin left by the root layout; the rectangle is shrunk by one
    // because a 1-pixel pen would otherwise put its right and bottom edges just outside the
    // widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TMainForm::ZakonczClick()
{
    // The same close a user gets from the window's own controls.
    close();
}
