#include "PdfCompare.h"

#include <QImage>
#include <QProcess>

namespace pdfcompare {

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

double pixelDifference(const QString &a, const QString &b)
{
    const QImage x(a), y(b);
    if (x.isNull() || x.size() != y.size())
        return 1;
    qint64 differ = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            if (qAbs(qRed(p) - qRed(q)) > 64 || qAbs(qGreen(p) - qGreen(q)) > 64 || qAbs(qBlue(p) - qBlue(q)) > 64)
                ++differ;
        }
    return double(differ) / (qint64(x.width()) * x.height());
}

double compareRenders(const QString &a, const QString &b, int page)
{
    const QString n = QString::number(page);
    for (const QString &f : {a, b})
        run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-f"), n,
             QStringLiteral("-l"), n, QStringLiteral("-singlefile"), f, f + QStringLiteral("-r")});
    return pixelDifference(a + QStringLiteral("-r.png"), b + QStringLiteral("-r.png"));
}

} // namespace pdfcompare
