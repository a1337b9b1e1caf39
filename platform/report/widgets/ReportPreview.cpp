#include "report/widgets/ReportPreview.h"

#include "report/PdfExport.h"
#include "core/Error.h"
#include "report/ReportEngine.h"
#include "report/widgets/MessageBoxHook.h"
#include "report/widgets/PdfExportDialog.h"
#include "report/widgets/RunProgress.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QScopeGuard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QGuiApplication>
#include <QScreen>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace report {

// One page drawn at the preview's zoom on a white sheet; the size follows the page.
// With a page setup the sheet is the paper the page will be printed on, and the page sits
// on it where and as large as printing puts it.
class PreviewPage : public QWidget {
public:
    PreviewPage(ReportEngine &engine, const QPageLayout &paper) : engine_(&engine), paper_(paper)
    {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }
    void setEngine(ReportEngine &engine) { engine_ = &engine; }

    void show(int page, double zoom)
    {
        page_ = page;
        zoom_ = zoom;
        const QPageLayout sheet = engine_->printPageLayout(page, paper_);
        const QSizeF mm = sheet.fullRect(QPageLayout::Millimeter).size();
        offsetMm_ = paper_.isValid() ? sheet.paintRect(QPageLayout::Millimeter).topLeft() : QPointF();
        scale_ = engine_->printScale(page, paper_);
        const double px = logicalDpiX() / 25.4 * zoom;
        setFixedSize(qRound(mm.width() * px), qRound(mm.height() * px));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(zoom_, zoom_);
        p.translate(offsetMm_ * logicalDpiX() / 25.4);
        p.scale(scale_, scale_);
        // A page that cannot be drawn (a picture that does not decode) says so on the
        // sheet; printing and export stop with the same message.
        try {
            engine_->paintPage(page_, p);
        } catch (const core::Error &e) {
            p.resetTransform();
            p.setPen(Qt::red);
            p.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, e.message());
        }
    }

private:
    ReportEngine *engine_;
    const QPageLayout &paper_;
    int page_ = 0;
    double zoom_ = 1;
    QPointF offsetMm_;
    double scale_ = 1;
};

namespace {

// Actions of the preview run here: an error ends the action and is shown, the preview stays.
template <typename F>
void reportErrors(F &&action)
{
    try {
        action();
    } catch (const std::exception &e) {
        const auto *error = dynamic_cast<const core::Error *>(&e);
        showMessage(error ? error->message() : QString::fromUtf8(e.what()), QStringLiteral("Podgląd wydruku"),
                    MessageButtons::Ok, nullptr);
    }
}

struct ZoomStep {
    const char *label;
    double factor;
};
constexpr ZoomStep ZoomSteps[] = {{"25 %", 0.25}, {"50 %", 0.5}, {"75 %", 0.75}, {"100 %", 1.0},
                                  {"150 %", 1.5}, {"200 %", 2.0}};

} // namespace

ReportPreview::ReportPreview(ReportEngine &engine, QWidget *parent) : QDialog(parent), engine_(&engine)
{
    setWindowTitle(QStringLiteral("Podgląd wydruku"));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction *print = bar->addAction(QStringLiteral("Drukuj"));
    print->setShortcut(QKeySequence::Print);
    connect(print, &QAction::triggered, this, [this] { reportErrors([this] { printClicked(); }); });
    QAction *open = bar->addAction(QStringLiteral("Otwórz…"));
    open->setToolTip(QStringLiteral("Otwiera zapisany wydruk"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, [this] { openRun(); });
    QAction *save = bar->addAction(QStringLiteral("Zapisz…"));
    save->setToolTip(QStringLiteral("Zapisuje wydruk do pliku, do ponownego wydruku bez bazy danych"));
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, [this] { saveRun(); });
    QAction *pdf = bar->addAction(QStringLiteral("Eksport do PDF"));
    connect(pdf, &QAction::triggered, this, [this] {
        if (pdfExport)
            reportErrors([this] {
                engine_->throwIfFailed(); // before the file question
                runPdfExport(*pdfExport, *engine_, this);
            });
    });
    QAction *setup = bar->addAction(QStringLiteral("Ustawienia strony…"));
    connect(setup, &QAction::triggered, this, [this] { reportErrors([this] { pageSetupClicked(); }); });
    bar->addSeparator();
    QAction *firstPage = bar->addAction(QStringLiteral("|<"));
    firstPage->setToolTip(QStringLiteral("Pierwsza strona"));
    QAction *prior = bar->addAction(QStringLiteral("<"));
    prior->setToolTip(QStringLiteral("Poprzednia strona"));
    pageBox_ = new QSpinBox(bar);
    pageBox_->setMinimum(1);
    pageBox_->setAccessibleName(QStringLiteral("Strona"));
    bar->addWidget(pageBox_);
    pageCount_ = new QLabel(bar);
    pageCount_->setContentsMargins(4, 0, 8, 0);
    bar->addWidget(pageCount_);
    QAction *next = bar->addAction(QStringLiteral(">"));
    next->setToolTip(QStringLiteral("Następna strona"));
    QAction *lastPage = bar->addAction(QStringLiteral(">|"));
    lastPage->setToolTip(QStringLiteral("Ostatnia strona"));
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral(" Powiększenie: "), bar));
    zoomBox_ = new QComboBox(bar);
    for (const ZoomStep &z : ZoomSteps)
        zoomBox_->addItem(QString::fromUtf8(z.label), z.factor);
    zoomBox_->setCurrentIndex(3);
    bar->addWidget(zoomBox_);
    bar->addSeparator();
    findEdit_ = new QLineEdit(bar);
    findEdit_->setPlaceholderText(QStringLiteral("Znajdź…"));
    findEdit_->setClearButtonEnabled(true);
    findEdit_->setMaximumWidth(180);
    bar->addWidget(findEdit_);
    QAction *find = bar->addAction(QStringLiteral("Znajdź"));
    auto findNext = [this] {
        const QString text = findEdit_->text();
        if (text.isEmpty())
            return;
        int found = -1;
        bool searched = false;
        reportErrors([&] {
            found = findText(text);
            searched = true;
        });
        if (!searched) // the error that stopped the search is shown already
            return;
        if (found >= 0) {
            setCurrentPage(found);
        } else {
            showMessage(QStringLiteral("Nie znaleziono tekstu „%1”.").arg(text), QStringLiteral("Znajdź"),
                        MessageButtons::Ok, this);
        }
    };
    connect(find, &QAction::triggered, this, findNext);
    connect(findEdit_, &QLineEdit::returnPressed, this, findNext);
    bar->addSeparator();
    QAction *close = bar->addAction(QStringLiteral("Zamknij"));
    connect(close, &QAction::triggered, this, &QDialog::reject);

    connect(firstPage, &QAction::triggered, this, [this] { setCurrentPage(0); });
    connect(prior, &QAction::triggered, this, [this] { setCurrentPage(page_ - 1); });
    connect(next, &QAction::triggered, this, [this] { setCurrentPage(page_ + 1); });
    connect(lastPage, &QAction::triggered, this, [this] {
        // Builds the rest of the report, with a chance to stop on long runs. The progress
        // window belongs to the building: it is gone before an error of it is shown.
        reportErrors([this] {
            RunProgress progress(QStringLiteral("Podgląd wydruku"), QStringLiteral("Przygotowanie stron\u2026"), this);
            int i = knownPageCount();
            while (builtPage(i) && progress.update(engine_->buildProgress()))
                ++i;
        });
        setCurrentPage(knownPageCount() - 1);
    });
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int v) {
        if (v - 1 != page_)
            setCurrentPage(v - 1);
    });
    connect(zoomBox_, &QComboBox::currentIndexChanged, this,
            [this](int i) { setZoom(zoomBox_->itemData(i).toDouble()); });

    view_ = new PreviewPage(*engine_, pageSetup_);
    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    scroll_->setWidget(view_);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    failure_ = new QLabel(this);
    failure_->setObjectName(QStringLiteral("failure"));
    failure_->setWordWrap(true);
    failure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failure_->setContentsMargins(10, 6, 10, 6);
    failure_->setStyleSheet(QStringLiteral("QLabel#failure { background: #fbe3e4; color: #8a1f11; "
                                           "border-bottom: 1px solid #e0a0a0; }"));
    failure_->hide();
    layout->addWidget(failure_);
    layout->addWidget(scroll_, 1);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        resize(screen->availableGeometry().size() * 0.9);
    setCurrentPage(0);
}

ReportPreview::~ReportPreview() = default;

int ReportPreview::knownPageCount() const
{
    return engine_->preparedPageCount();
}

bool ReportPreview::builtPage(int index)
{
    // A failed run has the pages built before its error, and that error is on show already.
    if (engine_->hasFailed())
        return index < knownPageCount();
    return engine_->preparePage(index);
}

void ReportPreview::setCurrentPage(int index)
{
    if (index < 0)
        index = 0;
    // Building stops at the requested page; past the end the last page stays. A build
    // error is shown once: the pages built before it stay to be looked at, and the
    // preview says the run is incomplete.
    bool built = false;
    reportErrors([&] { built = builtPage(index); });
    if (!built)
        index = qMax(0, knownPageCount() - 1);
    page_ = index;
    updatePage();
}

void ReportPreview::setZoom(double factor)
{
    zoom_ = qBound(0.1, factor, 8.0);
    const int step = zoomBox_->findData(zoom_);
    if (step >= 0 && step != zoomBox_->currentIndex()) {
        QSignalBlocker block(zoomBox_);
        zoomBox_->setCurrentIndex(step);
    }
    updatePage();
}

void ReportPreview::updatePage()
{
    if (knownPageCount() > 0)
        view_->show(page_, zoom_);
    else
        view_->setFixedSize(0, 0);
    updateCounter();
}

void ReportPreview::updateCounter()
{
    const int known = knownPageCount();
    const bool complete = engine_->isComplete();
    QSignalBlocker block(pageBox_);
    pageBox_->setMaximum(qMax(1, complete ? known : known + 1));
    pageBox_->setValue(page_ + 1);
    if (engine_->hasFailed())
        pageCount_->setText(QStringLiteral("z %1 (niepełny)").arg(known));
    else
        pageCount_->setText(complete ? QStringLiteral("z %1").arg(known) : QStringLiteral("z %1+").arg(known));
    failure_->setVisible(engine_->hasFailed());
    if (engine_->hasFailed())
        failure_->setText(QStringLiteral("<b>Wydruk jest niepełny.</b> Przygotowanie stron przerwał błąd: %1<br>"
                                         "Widać tylko strony przygotowane przed błędem (%2). Takiego wydruku nie można "
                                         "wydrukować, zapisać ani wyeksportować.")
                              .arg(engine_->failureMessage().toHtmlEscaped())
                              .arg(known));
}

int ReportPreview::findText(const QString &text)
{
    auto pageHas = [&](int index) {
        for (const PreparedItem &item : engine_->preparedPage(index)->items)
            if (item.text.contains(text, Qt::CaseInsensitive))
                return true;
        return false;
    };
    for (int i = page_ + 1; builtPage(i); ++i)
        if (pageHas(i))
            return i;
    for (int i = 0; i <= page_ && i < knownPageCount(); ++i)
        if (pageHas(i))
            return i;
    return -1;
}

bool ReportPreview::printTo(QPrinter &printer)
{
    auto counter = qScopeGuard([this] { updateCounter(); }); // also after an error
    engine_->throwIfFailed();
    auto progress =
        std::make_unique<RunProgress>(QStringLiteral("Drukowanie"), QStringLiteral("Drukowanie\u2026"), this);
    // The page setup holds for this printing only: the engine may serve other windows.
    engine_->setPrintLayout(pageSetup_);
    auto restore = qScopeGuard([this] { engine_->setPrintLayout(QPageLayout()); });
    // The progress window is gone before the question after printing comes, and cannot
    // come back over it.
    return engine_->print(
        printer, [&progress](int, double p) { return progress->update(p); }, [&progress] { progress.reset(); });
}

void ReportPreview::printClicked()
{
    // A run that failed half way is refused before the print dialog.
    engine_->throwIfFailed();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    if (pageSetup_.isValid())
        printer.setPageLayout(pageSetup_);
    bool go;
    if (setupPrinter) {
        go = setupPrinter(printer);
    } else {
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(QStringLiteral("Drukowanie"));
        // The whole run is printed: a range of sheets would break the pads.
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        go = dialog.exec() == QDialog::Accepted;
    }
    if (go)
        printTo(printer);
}

void ReportPreview::pageSetupClicked()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(engine_->printPageLayout(page_, pageSetup_));
    const QPageLayout offered = printer.pageLayout();
    QPageSetupDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Ustawienia strony"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The paper and its margins are what the dialog sets; each page keeps its own turn.
    // OK on what was offered (the shown page's own paper) changes nothing.
    const QPageLayout chosen = printer.pageLayout();
    const QMarginsF was = offered.margins(QPageLayout::Millimeter);
    const QMarginsF now = chosen.margins(QPageLayout::Millimeter);
    const bool sameMargins = qAbs(was.left() - now.left()) < 0.05 && qAbs(was.top() - now.top()) < 0.05
                             && qAbs(was.right() - now.right()) < 0.05 && qAbs(was.bottom() - now.bottom()) < 0.05;
    if (chosen.pageSize().isEquivalentTo(offered.pageSize()) && sameMargins)
        return;
    pageSetup_ = chosen;
    pageSetup_.setOrientation(QPageLayout::Portrait);
    updatePage();
}

bool ReportPreview::saveRun()
{
    if (engine_->hasFailed()) { // refused before the file question
        reportErrors([this] { engine_->throwIfFailed(); });
        return false;
    }
    QString name = askFileName ? askFileName(true)
                               : QFileDialog::getSaveFileName(this, QStringLiteral("Zapisz wydruk"), QString(),
                                                              QStringLiteral("Zapisany wydruk (*.%1)").arg(RunFileExt));
    if (name.isEmpty())
        return false;
    if (QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + QLatin1String(RunFileExt);
    // Every page is built before the file is written: a long run shows its progress.
    bool done = false;
    reportErrors([&] {
        RunProgress progress(QStringLiteral("Zapisz wydruk"), QStringLiteral("Zapisywanie wydruku\u2026"), this);
        done = engine_->saveRun(name, [&progress](int, double p) { return progress.update(p); });
    });
    updateCounter();
    return done;
}

bool ReportPreview::openRun()
{
    const QString name = askFileName
                             ? askFileName(false)
                             : QFileDialog::getOpenFileName(this, QStringLiteral("Otwórz wydruk"), QString(),
                                                            QStringLiteral("Zapisany wydruk (*.%1)").arg(RunFileExt));
    if (name.isEmpty())
        return false;
    auto opened = std::make_unique<ReportEngine>();
    bool loaded = false;
    reportErrors([&] {
        opened->loadRun(name);
        try { // the page it opens on reads, or the run is not shown
            opened->preparedPage(0);
        } catch (const core::Error &e) {
            throw core::Error(QStringLiteral("Wydruku \u201e%1\u201d nie można otworzyć: %2")
                                  .arg(QDir::toNativeSeparators(name), e.message()));
        }
        loaded = true;
    });
    if (!loaded)
        return false; // the run shown stays
    // The preview owns the run before it shows it; a run opened earlier goes only once
    // the view has left it.
    std::swap(opened_, opened);
    jobName = QFileInfo(name).completeBaseName(); // the file, without folder and extension
    reportErrors([&] { showEngine(opened_.get()); });
    setWindowTitle(QStringLiteral("Podgląd wydruku - ") + QDir::toNativeSeparators(name));
    return true;
}

void ReportPreview::showEngine(ReportEngine *engine)
{
    engine_ = engine;
    view_->setEngine(*engine);
    page_ = 0;
    updatePage();
}

} // namespace report
