// Time and peak memory of hostile inputs: a settings file with one very deep key or one very
// long line, JPEG 2000 headers that ask for huge pictures or many tiles, and XML pool files:
// a great many attributes on one element, a large pool and one above the size the program
// reads. Each input is read in a child process whose growth of resident memory is reported.
// Run from the build folder:
//   bench/hostile/bench_hostile <folder holding logo.j2k>   (tests/fixtures/picture)
#include "PeakMemory.h"
#include "picture/Jpeg2000.h"
#include "registry/RegFile.h"
#include "data/PoolXml.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>

#include <cstdio>
#include <functional>

namespace {

void measure(const char *what, const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    const long kib = testenv::peakGrowthKiB(work);
    std::printf("%-58s %9.3f s %10ld KiB\n", what, t.nsecsElapsed() / 1e9, kib);
}

QByteArray deepSettings(int depth)
{
    QByteArray file = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER";
    for (int i = 0; i < depth; ++i)
        file += "\\k";
    return file + "]\n\"A\"=dword:1\n";
}

QByteArray sized(QByteArray data, quint32 w, quint32 h, quint32 tw, quint32 th)
{
    const quint32 sizes[8] = {w, h, 0, 0, tw, th, 0, 0};
    for (int i = 0; i < 8; ++i)
        for (int b = 0; b < 4; ++b)
            data[8 + 4 * i + b] = char(sizes[i] >> (24 - 8 * b));
    return data;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    for (int depth : {10000, 40000, 500000}) {
        const QByteArray file = deepSettings(depth);
        const QByteArray label = "settings, one key " + QByteArray::number(depth) + " levels ("
                                 + QByteArray::number(file.size() / 1024) + " KB)";
        measure(label.constData(), [&] { (void)registry::RegFile::parse(file).ok(); });
    }

    {
        const QByteArray file =
            "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Morvela]\n\"A\"=\""
            + QByteArray(100 << 20, 'x') + "\"\n";
        measure("settings, one text value of 100 MB on one line", [&] { (void)registry::RegFile::parse(file).ok(); });
    }

    QFile f(QString::fromLocal8Bit(argc > 1 ? argv[1] : "tests/fixtures/picture") + QStringLiteral("/logo.j2k"));
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray stream = f.readAll();
        const struct {
            const char *what;
            QByteArray data;
        } pictures[] = {
            {"JPEG 2000, 4294967295 x 4294967295", sized(stream, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu)},
            {"JPEG 2000, 1 x 67108864", sized(stream, 1, 67108864, 1, 67108864)},
            {"JPEG 2000, 8192 x 8192 in 64 x 64 tiles", sized(stream, 8192, 8192, 64, 64)},
            {"JPEG 2000, 40 x 60446 in 2015 tiles of 40 x 30", sized(stream, 40, 60446, 40, 30)},
        };
        for (const auto &p : pictures)
            measure(p.what, [&] {
                QByteArray data = p.data;
                QBuffer buf(&data);
                buf.open(QIODevice::ReadOnly);
                QImageReader reader(&buf);
                (void)reader.read();
            });
    } else {
        std::printf("JPEG 2000: logo.j2k not found, pass the fixture folder\n");
    }

    for (int n : {50000, 200000}) {
        QByteArray xml = "<r><bloczki nr_recepty_od=\"1\" liczba_recept=\"1\"";
        for (int i = 0; i < n; ++i)
            xml += " a" + QByteArray::number(i) + "=\"\"";
        xml += "/></r>";
        const QByteArray label = "XML pool file, " + QByteArray::number(n) + " attributes on one element ("
                                 + QByteArray::number(xml.size() / 1024) + " KB)";
        measure(label.constData(), [&] {
            try {
                poolxml::parseRanges(xml);
            } catch (const poolxml::PoolXmlError &) {
            }
        });
    }
    // A large pool file is read whole; one above the limit is refused before it is parsed.
    QByteArray pool = "<numery_recept>\n";
    for (int i = 0; i < 200000; ++i)
        pool += "    <bloczki nr_recepty_od=\"0107123456789" + QByteArray::number(i * 5).rightJustified(9, '0')
                + "\" nr_recepty_do=\"0107123456789" + QByteArray::number(i * 5 + 4).rightJustified(9, '0')
                + "\" liczba_recept=\"5\"/>\n";
    pool += "</numery_recept>\n";
    const QByteArray poolLabel = "XML pool file, 200000 ranges (" + QByteArray::number(pool.size() / 1024) + " KB)";
    measure(poolLabel.constData(), [&] { (void)poolxml::parseRanges(pool).size(); });
    const QByteArray big = "<r><!--" + QByteArray(257 << 20, 'x') + "--></r>";
    measure("XML pool file of 257 MB (refused)", [&] {
        try {
            poolxml::parseRanges(big);
        } catch (const poolxml::PoolXmlError &) {
        }
    });
    return 0;
}
