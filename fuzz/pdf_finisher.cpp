// Fuzz target for the finishing pass of the PDF export and the PDF reader under it: any
// bytes must either be finished or be refused with a PdfShapeError (the export then keeps
// QPdfWriter's plain file), without a crash, a hang or a sanitizer report. A file that was
// finished must read again, object by object, with the same reader. Each input is
// finished without a layer plan and with the plan of the layered seeds (seven pages, three
// layers), so that the layer paths are reached too.
#include "report/PdfExport.h"
#include "report/PdfFinisher.h"
#include "report/PdfReader.h"
#include "report/SharedLayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

// The pass reads and writes files: they go to memory-backed storage where there is some.
const QTemporaryDir &workDir()
{
    static const QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/pdf_finisher-XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/pdf_finisher-XXXXXX"));
    return dir;
}

// The plan QPdfWriter's pages of the layered seeds were drawn with.
const report::LayerPlan &seedPlan()
{
    static const report::LayerPlan plan = [] {
        using report::DevicePage;
        using report::LayerPlacement;
        const std::vector<LayerPlacement> sheet{
            {1, {0, 0}}, {2, {0, 0}}, {2, {280.62992125984255, 0}}, {2, {561.25984251968509, 0}}};
        report::LayerPlan p;
        p.layers = 3;
        // The three layers, the cover placing the first, three sheets placing the others.
        p.pages.push_back({0, {}});
        p.pages.push_back({-1, {{0, {42.519685039370081, -42.519685039370081}}}});
        p.pages.push_back({1, {}});
        p.pages.push_back({2, {}});
        for (int i = 0; i < 3; ++i)
            p.pages.push_back({-1, sheet});
        return p;
    }();
    return plan;
}

// Every object of the finished file, and every stream's data, reads again.
void readBack(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    try {
        report::PdfReader reader(file);
        for (int num = 1; num < reader.size(); ++num)
            reader.rawData(reader.object(num));
    } catch (const report::PdfShapeError &) {
        std::abort();
    }
}

void finish(const QString &input, const QString &output, const report::LayerPlan *plan)
{
    QFile in(input), out(output);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    try {
        report::PdfFinisher(in, out, output, report::PdfExportSettings(), plan).run();
    } catch (const report::PdfShapeError &e) {
        if (e.message().isEmpty())
            std::abort();
        return;
    }
    out.close();
    readBack(output);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = workDir().filePath(QStringLiteral("input.pdf"));
    const QString output = workDir().filePath(QStringLiteral("output.pdf"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    finish(input, output, nullptr);
    finish(input, output, &seedPlan());
    return 0;
}
