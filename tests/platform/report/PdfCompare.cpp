/*
 * Renders one page of each PDF to a PNG beside it with pdftoppm, then compares the two pictures
 * pixel by pixel. Both files are rendered before the comparison reads the PNGs that rendering
 * wrote. A pixel counts as differing only when some colour channel moves by more than 64.
 */
#include "PdfCompare.h"

#include <QImage>
#include <QProcess>

namespace pdfcompare {

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // Waits at most two minutes; whatever output exists is returned either way.
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

namespace {

// Pixels that differ clearly (not by a shade of antialiasing); -1 when the pictures differ
// in size or cannot be read.
qint64 differing(const QString &a, const QString &b)
{
    const QImage x(a), y(b);
    // An unreadable second picture has size 0x0, so it fails the size check.
    if (x.isNull() || x.size() != y.size())
        return -1;
    qint64 differ = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            // For example, red 200 against 150 does not count, but 200 against 100 does.
            if (qAbs(qRed(p) - qRed(q)) > 64 || qAbs(qGreen(p) - qGreen(q)) > 64 || qAbs(qBlue(p) - qBlue(q)) > 64)
                ++differ;
        }
    return differ;
}

void render(const QString &pdf, int page, int dpi)
{
    const QString n = QString::number(page);
    // With -singlefile the picture lands at pdf + "-r.png", the name the callers compare.
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), QStringLiteral("-f"), n,
         QStringLiteral("-l"), n, QStringLiteral("-singlefile"), pdf, pdf + QStringLiteral("-r")});
}

} // namespace

double pixelDifference(const QString &a, const QString &b)
{
    const qint64 differ = differing(a, b);
    const QImage x(a);
    // The product is taken in qint64 so large pictures cannot overflow; 50 differing of 10000
    // gives 0.005.
    return differ < 0 ? 1 : double(differ) / (qint64(x.width()) * x.height());
}

double compareRenders(const QString &a, const QString &b, int page)
{
    for (const QString &f : {a, b})
        render(f, page, 72);
    return pixelDifference(a + QStringLiteral("-r.png"), b + QStringLiteral("-r.png"));
}

qint64 differingPixels(const QString &a, const QString &b, int page, int dpi)
{
    for (const QString &f : {a, b})
        render(f, page, dpi);
    return differing(a + QStringLiteral("-r.png"), b + QStringLiteral("-r.png"));
}

} // namespace pdfcompare
