#pragma once
// The main window: its own caption bar and toolbar pager with the application menu and
// the template edit, the page "Zarządzanie" with three toolbar groups and their option
// menus, the provider list (left) and the prescription list (right) and the status bar.
// The window is built with nothing open: all use of the data module begins in FormShow,
// which runs when the window is first shown.
#include "data/MainWindowLink.h"
#include "report/DataSetReportDataset.h"
#include "report/PdfExport.h"
#include "report/widgets/ReportDesigner.h"
#include "widgets/ImageList.h"

#include <QAction>
#include <QWidget>
#include <memory>

class QLineEdit;
class QLabel;

namespace report {
class ReportEngine;
} // namespace report
class QSplitter;

namespace dataset {
class DBGrid;
class DBNavigator;
class DataAwareEnabler;
} // namespace dataset

namespace widgets {
class ApplicationMenu;
class CaptionPanel;
class FileNameEdit;
class GlowButton;
class OfficeStatusBar;
class OptionMenu;
class RoundButton;
class ToolbarGroup;
class ToolbarPager;
} // namespace widgets

namespace widgets {
class FindDialog; // provider side
} // namespace widgets

class TMainForm : public QWidget, public MainWindowLink {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // The start-up sequence: database, settings, version, provider list, update timer and
    // the fields of the range table. Runs once, when the window is first shown. A failing
    // step (but the schema script and the upgrades) ends the sequence; its error is shown
    // and the window stays open.
    void FormShow();
    // Status panel 0: "wer.: " followed by the program's file version.
    void ShowVersion();
    // Whether FormShow has run, to its end or to a failing step (it runs once per window).
    bool startupDone() const { return startupDone_; }

    // The program's file version, four parts, as the build gives it.
    static QString FileVersion();

    // Image lists of the toolbar (32 pixels) and the status bar (16 pixels).
    widgets::ImageList IL32{QSize(32, 32)};
    widgets::ImageList IL16{QSize(16, 16)};

    // --- toolbar pager ---
    widgets::ToolbarPager *ATBP = nullptr;
    widgets::RoundButton *MenuButton = nullptr;
    widgets::ApplicationMenu *AdvPreviewMenu = nullptr;
    QAction *Konfiguracja = nullptr;
    QAction *Zakoncz = nullptr;
    widgets::FileNameEdit *SzablonEdit = nullptr;
    QWidget *ATBP1 = nullptr;

    widgets::ToolbarGroup *SwiadczeniodawcyATB = nullptr;
    widgets::GlowButton *NewSWButton = nullptr;
    widgets::GlowButton *ModifySwButton = nullptr;
    widgets::ToolbarGroup *ReceptyATB = nullptr;
    widgets::GlowButton *AddRecButton = nullptr;
    widgets::GlowButton *ModifyRecButton = nullptr;
    widgets::ToolbarGroup *DrukowanieATB = nullptr;
    widgets::GlowButton *ShowButton = nullptr;
    widgets::GlowButton *DesignButton = nullptr;
    widgets::GlowButton *PDFButton = nullptr;

    // --- option menus ---
    widgets::OptionMenu *SwPM = nullptr;
    QAction *Usunswiadczeniodawce1 = nullptr;
    QAction *N1 = nullptr;
    QAction *Pokazujusunietych1 = nullptr;
    widgets::OptionMenu *ReceptyPM = nullptr;
    QAction *Pokazujwydrukowanereceptynumoliwiawywietlanienawykazienumeryreceptktrezostayjuwydrukowane1 = nullptr;
    widgets::OptionMenu *DrukowaniePM = nullptr;
    QAction *Drukujramkiwrecepcie1 = nullptr;
    QAction *Drukujlinierozdzielajce1 = nullptr;
    QAction *SkladajWBloczki = nullptr;
    QAction *DrukujOkladke = nullptr;

    // --- body ---
    QSplitter *AdvSplitter1 = nullptr;
    widgets::CaptionPanel *AdvPanel1 = nullptr;
    QWidget *AdvPanel3 = nullptr;
    QLineEdit *FindSwEdit = nullptr;
    dataset::DBNavigator *SwNavigator = nullptr;
    dataset::DBGrid *SwGrid = nullptr;
    widgets::CaptionPanel *AdvPanel2 = nullptr;
    QWidget *AdvPanel4 = nullptr;
    QLineEdit *FindRecEdit = nullptr;
    dataset::DBNavigator *RecNavigator = nullptr;
    dataset::DBGrid *RecGrid = nullptr;

    // --- status bar ---
    widgets::OfficeStatusBar *StatusBar = nullptr;

    // The maker's web address, as panel 5 shows it and the anchor's target.
    static const QString MakerHost;

    // What the data module reads and writes of the window.
    bool ShowHiddenProvidersTicked() const override;
    bool ShowPrintedPrescriptionsTicked() const override;
    void SetStatusPanelText(int panel, const QString &text) override;
    void SetStatusPanelImageIndex(int panel, int imageIndex) override;
    void SetStatusPanelHintTitle(int panel, const QString &title) override;
    void UpdateStatusBar() override;

    // Handlers laid out here.
    void ZakonczClick();

    // --- print run and report variables (MainFormPrintRun.cpp, MainFormReportVariables.cpp) ---
    report::ReportEngine *frxReport = nullptr;
    report::DesignerSettings frxDesigner;
    report::PdfExport frxPDFExport;
    void ShowButtonClick();
    void PDFButtonClick();
    void DesignButtonClick();
    void frxReportAfterPrintReport();
    void frxReportGetValue(const QString &VarName, QVariant &Value);
    // Writes the sort keys of the run into the prescription list and finds its lowest
    // and highest number; needs the template loaded into frxReport.
    void PreparePrintRun();
    const QString &minRecepta() const { return MinRecepta; }
    const QString &maxRecepta() const { return MaxRecepta; }
    int padSize() const { return PadSize; }

    // --- pool editor (MainFormPool.cpp) ---
    void ConnectPool();
    void AddRecButtonClick();

    // --- prescription side, options, application menu and status bar (MainFormPrescriptions.cpp) ---
    void ConnectPrescriptions();
    void Drukujramkiwrecepcie1Click(QAction *Sender);
    void Drukujlinierozdzielajce1Click(QAction *Sender);
    void SkladajWBloczkiClick(QAction *Sender);
    void DrukujOkladkeClick(QAction *Sender);
    void Pokazujwydrukowanereceptynumoliwiawywietlanienawykazienumeryreceptktrezostayjuwydrukowane1Click(QAction *Sender);
    void FindRecEditChange();
    void FindRecEditExit();
    void RecNavigatorBtnSearch();
    // The find dialog of the number grid (modeless, lives as long as the window).
    widgets::FindDialog *RecAGFD = nullptr;
    void ModifyRecButtonEnabledChanged(bool Enabled);
    void SzablonEditChange();
    void KonfiguracjaClick();
    void StatusBarPanelClick(int PanelIndex);
    void StatusBarAnchorClick(const QString &Anchor);
    // The page that panel 5 opens.
    static QString MakerPageAddress();

    // --- provider side (MainFormProviders.cpp) ---
    void ConnectProviders();
    void NewSWButtonClick();
    void ModifySwButtonClick();
    void ModifySwButtonEnabledChanged(bool Enabled);
    void SwPMPopup();
    void Usunswiadczeniodawce1Click();
    void Pokazujusunietych1Click();
    void FindSwEditChange();
    void FindSwEditExit();
    void SwNavigatorBtnSearch();
    // The find dialog of the provider grid (modeless, lives as long as the window).
    widgets::FindDialog *SwAGFD = nullptr;
    // The background colour of FindSwEdit: the window colour, or red after a failed search.
    QColor FindSwEditColor() const;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildPager();
    void buildGroups();
    void buildOptionMenus();
    void buildBody();
    void buildStatusBar();
    void EditProvider(bool newProvider); // provider side
    QWidget *buildListPanel(widgets::CaptionPanel *panel, QWidget *&searchStrip, QLineEdit *&findEdit,
                            dataset::DBNavigator *&navigator, dataset::DBGrid *&grid);
    void bindDataModule();
    void defineRangeTableFields();

    // --- print run ---
    void ConnectPrintRun();
    bool CheckTemplate();
    void AttachReportDatasets();
    void ShowReport();
    QString MinRecepta;
    QString MaxRecepta;
    int PadSize = 0;
    std::unique_ptr<report::DataSetReportDataset> frxDBSw;
    std::unique_ptr<report::DataSetReportDataset> frxDBRec;

    dataset::DataAwareEnabler *newSwEnabler_ = nullptr;
    dataset::DataAwareEnabler *modifySwEnabler_ = nullptr;
    dataset::DataAwareEnabler *addRecEnabler_ = nullptr;
    dataset::DataAwareEnabler *modifyRecEnabler_ = nullptr;
    bool startupScheduled_ = false;
    bool startupDone_ = false;
};

extern TMainForm *MainForm;
