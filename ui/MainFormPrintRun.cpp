// The print run of the main window: the template check, the preparation that orders the
// provider's numbers for pads and finds the run's lowest and highest number, the preview
// with printing, the PDF export, the confirmation that marks the numbers as used, and the
// template designer.
#include "data/DMUnit.h"
#include "data/SettingNames.h"
#include "data/TextTrim.h"
#include "core/Error.h"
#include "dataset/CachedDataSet.h"
#include "dataset/Field.h"
#include "report/ReportEngine.h"
#include "report/ReportErrors.h"
#include "report/widgets/PdfExportDialog.h"
#include "report/widgets/ReportDesigner.h"
#include "report/widgets/ReportPreview.h"
#include "sql/Query.h"
#include "sql/Transaction.h"
#include "ui/ErrorReport.h"
#include "ui/MainFormUnit.h"
#include "ui/MessageBox.h"
#include "widgets/FileNameEdit.h"
#include "widgets/GlowButton.h"

#include <QApplication>
#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

const QString DefaultTemplate = QStringLiteral("recepta02.fr3");
// The line of the prescription query after "order by".
constexpr int OrderLine = 16;
const QString OrderForPrint = QStringLiteral("  REC_Sort, Numer");
const QString OrderByNumber = QStringLiteral("  Numer");
// Forms on one sheet when the template does not say.
constexpr double DefaultFormsPerSheet = 3;

// Empty, or nothing but blanks and control characters.
bool isBlank(const QString &text)
{
    return textutil::trimControls(text).isEmpty();
}

// The part of a prescription number that orders it: characters 3 to 20.
QStringView numberKey(const QString &number)
{
    return QStringView(number).mid(2, 18);
}

// The sort key of one row of the run, by the row's identifier.
struct SortKey {
    QVariant id;
    int key;
};

// Writes the keys in one transaction: a run that fails or is cut off on the way (an error,
// the program killed) leaves every key as it was, never a run half in the old order.
void writeSortKeys(sql::Database &db, const std::vector<SortKey> &keys)
{
    sql::Transaction transaction(db);
    sql::Query update(&db);
    update.sql() << QStringLiteral("update m_recepty set REC_Sort=:Sort where REC_Id=:Id");
    sql::Param &sort = update.paramByName(QStringLiteral("Sort"));
    sql::Param &id = update.paramByName(QStringLiteral("Id"));
    for (const SortKey &k : keys) {
        sort.setAsInteger(k.key);
        id.setValue(k.id);
        update.execSQL();
    }
    transaction.commit();
}

} // namespace

void TMainForm::ConnectPrintRun()
{
    frxReport = new report::ReportEngine(this);
    frxReport->report().startReportProcedure = QStringLiteral("frxReportOnStartReport");
    frxReport->setGetValueHandler([this](const QString &name, QVariant &value) { frxReportGetValue(name, value); });
    connect(frxReport, &report::ReportEngine::afterPrintReport, this,
            ui::guarded([this] { frxReportAfterPrintReport(); }));

    frxPDFExport.settings.author = QStringLiteral("Morvela");
    frxPDFExport.settings.subject = QStringLiteral("Eksport druków recept do pliku PDF");
    frxPDFExport.settings.title = QStringLiteral("Recepty");
    frxPDFExport.settings.creator = QStringLiteral("Morvela - seryjne drukowanie recept");
    frxPDFExport.settings.temporaryPrefix = QStringLiteral(".morvela-");
    frxPDFExport.settings.showDialog = true;
    frxPDFExport.settings.overwritePrompt = false;
    frxPDFExport.settings.embeddedFonts = true;
    frxPDFExport.settings.compressed = false;
    frxPDFExport.settings.quality = 95;
    frxPDFExport.settings.showProgress = true;

    connect(ShowButton, &QToolButton::clicked, this, ui::guarded([this] { ShowButtonClick(); }));
    connect(PDFButton, &QToolButton::clicked, this, ui::guarded([this] { PDFButtonClick(); }));
    connect(DesignButton, &QToolButton::clicked, this, ui::guarded([this] { DesignButtonClick(); }));
    ShowButton->setToolTip(QStringLiteral(
        "<b>Wydruk</b><br>Pozwala na otwarcie podglądu wydruku recept z puli i ich wydrukowanie."));
}

void TMainForm::AttachReportDatasets()
{
    if (frxDBSw)
        return;
    frxDBSw = std::make_unique<report::DataSetReportDataset>(QStringLiteral("Świadczeniodawcy"), *DM->SwCDS);
    frxDBRec = std::make_unique<report::DataSetReportDataset>(QStringLiteral("Recepty"), *DM->RecCDS);
    frxReport->addDataset(frxDBSw.get());
    frxReport->addDataset(frxDBRec.get());
}

bool TMainForm::CheckTemplate()
{
    if (isBlank(SzablonEdit->text())) {
        SzablonEdit->setText(DefaultTemplate);
        DM->WriteStringSetting(settings::SzablonWydruju, DefaultTemplate);
    }
    const QString name = SzablonEdit->text();
    if (!QFileInfo(name).isFile()) {
        ui::messageBox(QStringLiteral("Nie znaleziono pliku szablonu: ") + name + QStringLiteral("!"),
                       QStringLiteral("Bład"), ui::Buttons::Ok);
        return false;
    }
    AttachReportDatasets();
    frxReport->loadFromFile(name);
    return true;
}

void TMainForm::PreparePrintRun()
{
    dataset::CachedDataSet &rec = *DM->RecCDS;
    if (rec.recordCount() < 1)
        return;

    // The loop does not return to the event loop: the cursor says the program is busy.
    struct BusyCursor {
        BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    } busy;
    QStringList &sql = DM->QRec->sql();
    rec.disableControls();
    bool restored = false;
    // Whatever happens in between, the list gets its print order and its controls back.
    auto restore = [&] {
        rec.close();
        sql[OrderLine] = OrderForPrint;
        rec.open();
        rec.enableControls();
        restored = true;
    };
    try {
        rec.close();
        sql[OrderLine] = OrderByNumber;
        rec.open();
        rec.first();

        const int n = rec.recordCount();
        double s = DefaultFormsPerSheet;
        // The first entry of the list is a category heading in every template the designer
        // writes, so a variable found at position 0 is not taken.
        if (frxReport->variableIndex(QStringLiteral("Ilosc")) > 0) {
            const QVariant value = frxReport->variableValue(QStringLiteral("Ilosc"));
            bool ok = false;
            s = value.toDouble(&ok);
            if (!ok || !std::isfinite(s)) {
                // A value that comes to nothing (a name the program does not know) is shown
                // as the template gives it.
                const QString shown = value.toString().isEmpty()
                                          ? frxReport->report().findVariable(QStringLiteral("Ilosc"))->value
                                          : value.toString();
                throw core::Error(QStringLiteral("Zmienna szablonu „Ilosc” nie jest liczbą: ") + shown);
            }
            if (s <= 0)
                throw core::Error(QStringLiteral("Zmienna szablonu „Ilosc” musi być większa od zera: ")
                                  + value.toString());
        }
        // A tiny "Ilosc" gives a pad longer than the run, whatever its exact length: kept
        // within int.
        const double quotient = std::min(n / s, static_cast<double>(INT_MAX));
        PadSize = static_cast<int>(quotient);
        if (quotient - PadSize > 0)
            ++PadSize;

        dataset::Field &numberField = rec.fieldByName(QStringLiteral("REC_Numer"));
        const dataset::Field &idField = rec.fieldByName(QStringLiteral("REC_Id"));
        QString min = numberField.asString();
        QString max = min;
        std::vector<SortKey> keys;
        keys.reserve(size_t(n));
        int c = 0;
        while (!rec.eof()) {
            const QString number = numberField.asString();
            if (numberKey(min).compare(numberKey(number)) > 0)
                min = number;
            if (numberKey(max).compare(numberKey(number)) < 0)
                max = number;
            if (DM->ReadBoolSetting(settings::SkladajWBloczki, true))
                ++c;
            else
                c = 1;
            keys.push_back({idField.value(), c});
            rec.next();
            if (c == PadSize)
                c = 0;
        }
        // The list is reread in print order next, so its copy of the keys is not updated.
        writeSortKeys(*DM->nxDatabase, keys);
        MinRecepta = min;
        MaxRecepta = max;
        restore();
    } catch (...) {
        if (!restored) {
            try {
                restore();
            } catch (...) {
                // The first error is the one to report.
                if (sql[OrderLine] != OrderForPrint)
                    sql[OrderLine] = OrderForPrint;
                rec.enableControls();
            }
        }
        throw;
    }
}

void TMainForm::ShowReport()
{
    frxReport->prepare();
    report::ReportPreview preview(*frxReport, this);
    preview.pdfExport = &frxPDFExport;
    // A print shop tells its jobs apart in the queue by the report and the provider.
    const QString report = frxReport->report().name.simplified();
    const QString provider = DM->SwCDS->fieldByName(QStringLiteral("SW_NazwaSkrocona")).asString().simplified();
    preview.jobName = report.isEmpty() ? QStringLiteral("Recepty") : report;
    if (!provider.isEmpty())
        preview.jobName += QStringLiteral(" \u2013 ") + provider;
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    preview.exec();
}

void TMainForm::ShowButtonClick()
{
    if (!CheckTemplate())
        return;
    PreparePrintRun();
    ShowReport();
}

void TMainForm::frxReportAfterPrintReport()
{
    if (ui::confirmation(QStringLiteral("Czy recepty zostały wydrukowane poprawnie?"), QStringLiteral("potwierdzenie"))
        == ui::kOk)
        DM->CloseProviderPrescriptions(DM->SwCDS->fieldByName(QStringLiteral("SW_Id")).asInteger());
}

void TMainForm::PDFButtonClick()
{
    if (!CheckTemplate())
        return;
    PreparePrintRun();
    // A report that cannot be built is reported here; the export then gives its own answer.
    ui::runGuarded([this] { frxReport->prepare(); });
    if (!report::runPdfExport(frxPDFExport, *frxReport, this))
        return;
    // The export's progress window is closed by now; the question takes no click or key
    // at first, so that one meant for "Przerwij" cannot mark the numbers.
    if (ui::confirmation(QStringLiteral("Czy eksport został wykonany poprawnie?\r\n"
                                        "Wciśnięcie Ok spowoduje oznaczenie numerówrecept, jako wykorzystane."),
                         QStringLiteral("Potwierdzenie"))
        == ui::kOk)
        DM->CloseProviderPrescriptions(DM->SwCDS->fieldByName(QStringLiteral("SW_Id")).asInteger());
}

void TMainForm::DesignButtonClick()
{
    const QString text = SzablonEdit->text();
    if (QFileInfo(text).isFile()) {
        frxReport->loadFromFile(text);
    } else {
        frxReport->setFileName(isBlank(text) ? DefaultTemplate : text);
    }
    report::ReportDesigner designer(*frxReport, frxDesigner, this);
    designer.exec();
}
