#pragma once
// The report: a template loaded from a file, the datasets and variables it reads, and the
// pages built from them. No widgets: previews, printing and the PDF export all draw the
// pages through paintPage() on their own paint devices.
//
// Pages are built on demand: preparePage(n) builds up to page n and no further, so a
// long run starts printing or exporting at once; built pages wait in a temporary file.
#include "report/PageBuilder.h"
#include "report/PagePainter.h"
#include "report/ReportDataset.h"
#include "report/RunConstants.h"
#include "report/Template.h"

#include <QHash>
#include <QObject>
#include <QPageLayout>
#include <exception>
#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPainter;

namespace report {

class ReportEngine : public QObject {
    Q_OBJECT
public:
    // Asked for a variable that is neither in the template's list (with a value) nor a
    // dataset field; may leave value untouched, which shows as empty. While pages are
    // built each name is asked once per run: the answer holds until the next prepare().
    using GetValueHandler = std::function<void(const QString &name, QVariant &value)>;
    // Called after each page is handed to a device; false stops the run.
    using PageProgress = std::function<bool(int page, double progress)>;

    explicit ReportEngine(QObject *parent = nullptr);
    ~ReportEngine() override;

    // Empties the report, then reads the file. A missing file is no error: the report
    // stays empty and the result is false. An unreadable template throws TemplateError.
    // fileName() becomes the name given in either case.
    bool loadFromFile(const QString &fileName);
    void loadFromData(const QByteArray &xml);
    // Writes the template; throws ReportError when the file cannot be written.
    void saveToFile(const QString &fileName) const;
    QString fileName() const { return fileName_; }
    void setFileName(const QString &fileName) { fileName_ = fileName; }
    void clear();

    const Template &report() const { return *template_; }
    Template &report() { return *template_; }

    // The variable list: position by exact, case-sensitive name (from 0; categories
    // count; -1 when absent), and the evaluated value of a named variable.
    int variableIndex(const QString &name) const { return template_->variableIndex(name); }
    QVariant variableValue(const QString &name);

    // Adds a dataset the template reads by its user name (not owned; adding it twice does
    // nothing). Contract: while pages are built, from prepare() until the run is complete,
    // a dataset that is not the master dataset of a band stands still: its current row
    // and that row's values do not change. Values read from it are taken as the same on
    // every page (RunConstants): a visibility that reads them is worked out once per run,
    // and an object that reads nothing else is drawn once and shared by every page of an
    // export, so a dataset that moved during a run would leave its old values on later pages.
    // Master datasets are walked by the run itself and may hold anything.
    void addDataset(ReportDataset *dataset);
    void removeDataset(ReportDataset *dataset);
    ReportDataset *dataset(const QString &userName) const;
    void setGetValueHandler(GetValueHandler handler) { getValue_ = std::move(handler); }

    // Starts building: earlier pages are discarded, startReport() is emitted and the
    // first page is built. Errors of the template or its data throw (ReportError).
    void prepare();
    bool isPrepared() const { return builder_ != nullptr || store_.count() > 0 || failure_; }
    // Builds pages up to index; false when the report has fewer pages. An error while
    // building throws and ends the run as failed: the pages built before it can still be
    // shown, but asking for any page past them throws the same error again, so printing,
    // export and saving (which go through every page) refuse a failed run until the next
    // prepare().
    bool preparePage(int index);
    // Builds every page and returns how many there are.
    int pageCount();
    int preparedPageCount() const { return store_.count(); }
    // Built to its end without an error.
    bool isComplete() const { return !failure_ && (!builder_ || builder_->isDone()); }
    // Building stopped at an error: failureMessage() is that error's message.
    bool hasFailed() const { return failure_ != nullptr; }
    QString failureMessage() const { return failureMessage_; }
    // Throws the error that stopped building, if any.
    void throwIfFailed() const;
    double buildProgress() const { return builder_ ? builder_->progress() : 1.0; }

    // A built page's items (objects placed and their values), building up to it.
    std::shared_ptr<const PreparedPage> preparedPage(int index);

    // Page size and orientation of a built page, with no margins (the template's
    // margins are already in the object positions).
    QPageLayout pageLayout(int index);
    QSizeF pageSizeMm(int index);
    // Paints a built page; the painter works in its device's pixels.
    void paintPage(int index, QPainter &painter);
    // Paints the given items (a part of a built page) in the same way.
    void paintItems(const PreparedPage &items, QPainter &painter);
    // What stays the same for the current run; null before prepare().
    const RunConstants *runConstants() const { return constants_.get(); }

    // The one page loop of printing and export: every page onto the device, building
    // as it goes. Returns false when progress asked to stop. Does not emit afterPrint.
    bool renderPages(QPagedPaintDevice &device, const PageProgress &progress = {},
                     const QPageLayout &paper = QPageLayout());
    // The same loop for callers that put each page onto the device in their own way:
    // paint(index, startPage) is called for every page; startPage(layout) begins the next
    // device page and gives the painter to draw it with (a page may start several).
    using StartDevicePage = std::function<QPainter &(const QPageLayout &layout)>;
    using PaintOnDevice = std::function<void(int index, const StartDevicePage &startPage)>;
    bool renderPages(QPagedPaintDevice &device, const PageProgress &progress, const PaintOnDevice &paint);
    // Prints to the device (a printer) and then emits afterPrintReport(). Once every page
    // is on the device, and before the listeners hear of it, rendered is called: the
    // windows of the printing (its progress) close there, so that nothing of the printing
    // is left over whatever the listeners ask.
    bool print(QPagedPaintDevice &device, const PageProgress &progress = {},
               const std::function<void()> &rendered = {});
    // The paper of the page setup for printing: its size and margins serve every page,
    // each turned to the page's own orientation (the cover upright, the form sheets
    // lying), and each page drawn at its own size from the top left of the margins,
    // shrunk only where it would not fit. Invalid (the default): every page is printed
    // on paper of its own size. The PDF export keeps the pages' own sizes.
    void setPrintLayout(const QPageLayout &layout) { printLayout_ = layout; }
    const QPageLayout &printLayout() const { return printLayout_; }
    // The paper a page goes on with that paper (invalid: the page's own), and the scale
    // the page is drawn at there. The preview shows pages this way too.
    QPageLayout printPageLayout(int index, const QPageLayout &paper);
    double printScale(int index, const QPageLayout &paper);

    // A built run kept in a file of the program's own format (RunFile.cpp): the template,
    // its pictures and every page, so that it can be shown, printed and exported again
    // without the database. saveRun builds what is not built yet (progress as for
    // printing; false when stopped, and no file is left); loadRun checks the whole file
    // first (its checksums and every page), then replaces the report with the saved one,
    // its pages copied from the file as they were checked, so that a later change to the
    // file is never shown or printed. Both throw ReportError with a Polish message when
    // the file cannot be written or read, or is damaged, or was saved by a version of the
    // program before checksums; a refused file leaves the report as it was.
    bool saveRun(const QString &fileName, const PageProgress &progress = {});
    void loadRun(const QString &fileName);

signals:
    void startReport();
    void afterPrintReport();

private:
    class Context;
    friend class Context;
    QVariant variable(const QString &name, int depth);
    QVariant supplied(const QString &name);

    std::unique_ptr<Template> template_;
    QString fileName_;
    std::vector<ReportDataset *> datasets_;
    GetValueHandler getValue_;
    std::unique_ptr<Context> context_;
    BlobStore blobs_;
    PageStore store_;
    std::unique_ptr<PageBuilder> builder_;
    std::unique_ptr<PagePainter> painter_;
    std::unique_ptr<RunConstants> constants_;
    QHash<QString, QVariant> supplied_; // the program's answers for this run
    std::exception_ptr failure_;        // the error that stopped building this run
    QString failureMessage_;
    QPageLayout printLayout_;
};

} // namespace report
