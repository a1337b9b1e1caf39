// Fuzz target for the RTF reader of the formatted blocks: any bytes must load without
// a crash, a hang or a sanitizer report, and what was loaded must write and load again.
#include "rtf/Rtf.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

namespace {

QGuiApplication *app()
{
    static QGuiApplication *instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "rtf_reader";
        static char *argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    app();
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QTextDocument doc;
    rtf::readRtf(bytes, &doc);
    const QByteArray written = rtf::writeRtf(&doc);
    for (char c : written)
        if (static_cast<unsigned char>(c) >= 0x80)
            std::abort(); // the writer promises 7-bit output
    QTextDocument again;
    rtf::readRtf(written, &again);
    if (again.blockCount() != doc.blockCount())
        std::abort(); // a written block must load with the same paragraphs
    // The same bytes as a text column value.
    rtf::readRtf(QString::fromUtf8(bytes), &again);
    return 0;
}
