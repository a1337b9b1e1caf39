#include "report/ReportEngine.h"

#include "core/AtomicFile.h"
#include "report/ReportErrors.h"
#include "report/TemplateIO.h"

#include <QFile>
#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPainter>
#include <limits>

namespace report {

class ReportEngine::Context : public EvalContext {
public:
    explicit Context(ReportEngine &engine) : engine_(engine) {}
    QVariant variable(const QString &name) override { return engine_.variable(name, 0); }
    QVariant field(const QString &datasetName, const QString &field) override
    {
        ReportDataset *ds = engine_.dataset(datasetName);
        if (!ds)
            throw ExpressionError(QStringLiteral("nieznany zbiór danych \u201e%1\u201d").arg(datasetName));
        if (!ds->isOpen())
            ds->open();
        if (!ds->hasField(field))
            throw ExpressionError(QStringLiteral("zbiór danych \u201e%1\u201d nie ma pola \u201e%2\u201d").arg(datasetName, field));
        return ds->value(field);
    }

private:
    ReportEngine &engine_;
};

ReportEngine::ReportEngine(QObject *parent)
    : QObject(parent), template_(std::make_unique<Template>()), context_(std::make_unique<Context>(*this))
{
}

ReportEngine::~ReportEngine() = default;

void ReportEngine::clear()
{
    builder_.reset();
    failure_ = nullptr;
    failureMessage_.clear();
    painter_.reset();
    constants_.reset();
    supplied_.clear();
    store_.clear();
    blobs_.clear();
    template_ = std::make_unique<Template>();
}

bool ReportEngine::loadFromFile(const QString &fileName)
{
    clear();
    fileName_ = fileName;
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile())
        return false;
    // A template that is there but cannot be read is an error, not an empty report:
    // a print run must never go on with a blank template.
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("Nie można odczytać pliku szablonu \u201e%1\u201d: %2")
                              .arg(fileName, file.errorString()));
    loadFromData(file.readAll());
    return true;
}

void ReportEngine::loadFromData(const QByteArray &xml)
{
    clear();
    template_ = readTemplate(xml);
}

void ReportEngine::saveToFile(const QString &fileName) const
{
    // Written beside the file as ".<name>.XXXXXX" (or under no name) and put in its place by
    // one rename: a failure or a crash leaves the template as it was.
    const QFileInfo info(fileName);
    core::AtomicFile file(info.absolutePath(), QLatin1Char('.') + info.fileName() + QLatin1Char('.'));
    const QByteArray bytes = writeTemplate(*template_);
    if (!file.open() || file.file().write(bytes) != bytes.size() || !file.commit(fileName))
        throw ReportError(
            QStringLiteral("Nie można zapisać szablonu do pliku \u201e%1\u201d: %2")
                .arg(fileName, file.errorString().isEmpty() ? file.file().errorString() : file.errorString()));
}

QVariant ReportEngine::variableValue(const QString &name)
{
    return variable(name, 0);
}

QVariant ReportEngine::variable(const QString &name, int depth)
{
    // A listed variable with a value is evaluated from the template; any other name
    // (or a listed one left empty) is asked of the program.
    if (const VariableEntry *v = template_->findVariable(name)) {
        if (v->expression && !v->expression->isEmpty()) {
            if (depth > 32)
                throw ExpressionError(QStringLiteral("zmienna odwołuje się sama do siebie"), name, v->value);
            struct DepthContext : EvalContext {
                ReportEngine &e;
                int depth;
                DepthContext(ReportEngine &e, int d) : e(e), depth(d) {}
                QVariant variable(const QString &n) override { return e.variable(n, depth); }
                QVariant field(const QString &d, const QString &f) override { return e.context_->field(d, f); }
            } ctx(*this, depth + 1);
            try {
                return v->expression->evaluate(ctx);
            } catch (const ExpressionError &err) {
                throw err.located(name, v->value);
            }
        }
    }
    return supplied(name);
}

QVariant ReportEngine::supplied(const QString &name)
{
    // While a run is built the program's values stand still (the provider, the settings,
    // the run's numbers), so each name is asked once per run rather than once per object.
    if (builder_) {
        const auto it = supplied_.constFind(name);
        if (it != supplied_.constEnd())
            return it.value();
    }
    QVariant value;
    if (getValue_)
        getValue_(name, value);
    if (builder_)
        supplied_.insert(name, value);
    return value;
}

void ReportEngine::addDataset(ReportDataset *dataset)
{
    if (dataset && std::find(datasets_.begin(), datasets_.end(), dataset) == datasets_.end())
        datasets_.push_back(dataset);
}

void ReportEngine::removeDataset(ReportDataset *dataset)
{
    datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), dataset), datasets_.end());
}

ReportDataset *ReportEngine::dataset(const QString &userName) const
{
    for (ReportDataset *d : datasets_)
        if (d->userName() == userName)
            return d;
    return nullptr;
}

void ReportEngine::prepare()
{
    builder_.reset();
    failure_ = nullptr;
    failureMessage_.clear();
    supplied_.clear();
    store_.clear();
    blobs_.clear();
    template_->index(); // objects added in code get their numbers too
    painter_ = std::make_unique<PagePainter>(*template_, blobs_);
    constants_ = std::make_unique<RunConstants>(*template_);
    emit startReport();
    builder_ = std::make_unique<PageBuilder>(
        *template_, *context_, [this](const QString &name) { return dataset(name); }, blobs_,
        [this](const PreparedPage &page) { store_.append(page); });
    builder_->setRunConstants(constants_.get());
    preparePage(0);
}

bool ReportEngine::preparePage(int index)
{
    if (index >= store_.count())
        throwIfFailed();
    try {
        while (store_.count() <= index && builder_ && !builder_->isDone())
            builder_->step();
    } catch (...) {
        // The pages built so far stay to be looked at; building does not resume half way
        // through a row, and the run is not taken for a complete one that ends there.
        builder_.reset();
        failure_ = std::current_exception();
        try {
            throw;
        } catch (const core::Error &e) {
            failureMessage_ = e.message();
        } catch (const std::exception &e) {
            failureMessage_ = QString::fromLocal8Bit(e.what());
        } catch (...) {
            failureMessage_ = QStringLiteral("Nieznany błąd");
        }
        throw;
    }
    return index >= 0 && index < store_.count();
}

void ReportEngine::throwIfFailed() const
{
    if (failure_)
        std::rethrow_exception(failure_);
}

int ReportEngine::pageCount()
{
    preparePage(std::numeric_limits<int>::max() - 1);
    return store_.count();
}

std::shared_ptr<const PreparedPage> ReportEngine::preparedPage(int index)
{
    return preparePage(index) ? store_.page(index) : nullptr;
}

QSizeF ReportEngine::pageSizeMm(int index)
{
    auto page = preparePage(index) ? store_.page(index) : nullptr;
    if (!page || page->templatePage < 0 || page->templatePage >= int(template_->pages.size()))
        return QSizeF(210, 297);
    return template_->pages[size_t(page->templatePage)]->size();
}

QPageLayout ReportEngine::pageLayout(int index)
{
    const QSizeF size = pageSizeMm(index);
    QSizeF portrait = size;
    if (portrait.width() > portrait.height())
        portrait.transpose();
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                       size.width() > size.height() ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

QPageLayout ReportEngine::printPageLayout(int index, const QPageLayout &paper)
{
    const QPageLayout own = pageLayout(index);
    if (!paper.isValid())
        return own;
    // The paper's size and margins; the turn is the page's own.
    QPageLayout layout = paper;
    layout.setOrientation(own.orientation());
    return layout;
}

double ReportEngine::printScale(int index, const QPageLayout &paper)
{
    if (!paper.isValid())
        return 1.0;
    // A page larger than the paper's margins is shrunk to them.
    const QSizeF room = printPageLayout(index, paper).paintRect(QPageLayout::Millimeter).size();
    const QSizeF page = pageSizeMm(index);
    return qMin(1.0, qMin(room.width() / page.width(), room.height() / page.height()));
}

void ReportEngine::paintPage(int index, QPainter &painter)
{
    if (!preparePage(index) || !painter_)
        return;
    painter_->paint(*store_.page(index), painter);
}

void ReportEngine::paintItems(const PreparedPage &items, QPainter &painter)
{
    if (painter_)
        painter_->paint(items, painter);
}

bool ReportEngine::renderPages(QPagedPaintDevice &device, const PageProgress &progress, const QPageLayout &paper)
{
    return renderPages(device, progress, [&](int i, const StartDevicePage &startPage) {
        QPainter &painter = startPage(printPageLayout(i, paper));
        painter.save();
        const double fit = printScale(i, paper);
        painter.scale(fit, fit);
        paintPage(i, painter);
        painter.restore();
    });
}

bool ReportEngine::renderPages(QPagedPaintDevice &device, const PageProgress &progress, const PaintOnDevice &paint)
{
    // A failed run is refused before anything reaches the device.
    throwIfFailed();
    if (!isPrepared())
        prepare();
    QPainter painter;
    const StartDevicePage startPage = [&](const QPageLayout &layout) -> QPainter & {
        device.setPageLayout(layout);
        if (!painter.isActive()) {
            if (!painter.begin(&device))
                throw ReportError(QStringLiteral("Nie można rozpocząć wydruku"));
        } else if (!device.newPage()) {
            throw ReportError(QStringLiteral("Nie można dodać strony wydruku"));
        }
        return painter;
    };
    for (int i = 0; preparePage(i); ++i) {
        paint(i, startPage);
        if (progress && !progress(i, buildProgress())) {
            painter.end();
            return false;
        }
    }
    if (!painter.isActive() && !painter.begin(&device)) // a report without pages still gives a (blank) page
        throw ReportError(QStringLiteral("Nie można rozpocząć wydruku"));
    painter.end();
    return true;
}

bool ReportEngine::print(QPagedPaintDevice &device, const PageProgress &progress, const std::function<void()> &rendered)
{
    const bool done = renderPages(device, progress, printLayout_);
    if (rendered)
        rendered();
    if (done)
        emit afterPrintReport();
    return done;
}

} // namespace report
