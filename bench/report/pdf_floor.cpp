// The bare floor of a PDF run: QPdfWriter straight onto a file, A4 landscape, three forms a
// page, each a frame, its number as text and the number as one zint Code 128. No template,
// no data module, no finishing pass: what any export of these forms costs at the least.
//
//   pdf_floor N OUT     writes N forms to OUT and prints  floor forms=N pages=P ms=T
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <cstdio>
#include <memory>
#include <zint.h>

namespace {

QString number(int serial)
{
    return QStringLiteral("0107123456789%1").arg(serial, 9, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: pdf_floor N OUT\n");
        return 2;
    }
    const int n = atoi(argv[1]);
    QElapsedTimer timer;
    timer.start();
    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setResolution(600);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
    QPainter p(&writer);
    const double upm = 600 / 25.4;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(10.5);
    font.setBold(true);
    p.setFont(font);
    int pages = 1;
    for (int i = 0; i < n; ++i) {
        const int slot = i % 3;
        if (slot == 0 && i > 0) {
            writer.newPage();
            ++pages;
        }
        const double x0 = slot * 99 * upm;
        p.setPen(QPen(Qt::black, 0.3 * upm));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(x0 + 4 * upm, 4 * upm, 91 * upm, 202 * upm));
        const QString text = number(i);
        p.drawText(QRectF(x0 + 31 * upm, 4.5 * upm, 63 * upm, 8 * upm), Qt::AlignRight | Qt::AlignVCenter, text);

        std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(ZBarcode_Create(), ZBarcode_Delete);
        symbol->symbology = BARCODE_CODE128;
        const QByteArray data = text.toLatin1();
        if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()))
            >= 5)
            return 1;
        const double module = 0.25 * upm;
        QPainterPath bars;
        for (int col = 0; col < symbol->width;) {
            const bool set = (symbol->encoded_data[0][col >> 3] >> (col & 7)) & 1;
            int run = 1;
            while (col + run < symbol->width
                   && ((symbol->encoded_data[0][(col + run) >> 3] >> ((col + run) & 7)) & 1) == set)
                ++run;
            if (set)
                bars.addRect(QRectF(x0 + 5 * upm + col * module, 133 * upm, run * module, 10 * upm));
            col += run;
        }
        p.fillPath(bars, Qt::black);
    }
    p.end();
    std::printf("floor forms=%d pages=%d ms=%lld\n", n, pages, static_cast<long long>(timer.elapsed()));
    return 0;
}
