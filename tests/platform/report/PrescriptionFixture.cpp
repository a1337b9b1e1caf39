/*
 * Builds the data a prescription report receives. prescriptionNumber makes check-digited numbers,
 * and padOrder and the PrescriptionRun constructor put a run into pad order with key i % pad + 1,
 * where pad is the number of sheets. rtfBlock and logoPng make the provider's RTF text fields and
 * logo. RunDataset serves the run row by row and derives every field except the number and key.
 * attach hands both datasets and a value-request handler to an engine; the handler captures the
 * run, so the run must outlive the engine's use of it.
 */
#include "PrescriptionFixture.h"

#include "report/ReportErrors.h"
#include "rtf/Rtf.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace fixture {

QString prescriptionNumber(int serial)
{
    // Twenty-one digits: a fixed prefix, the serial padded to six digits, and a trailing 9.
    // rightJustified does not truncate, so a serial above 999999 gives a longer string.
    QString digits = QStringLiteral("0107") + QStringLiteral("1234567890")
                     + QString::number(serial).rightJustified(6, QLatin1Char('0')) + QStringLiteral("9");
    // The check digit is the weighted digit sum mod 10, with weights cycling 7, 9, 1, 3 from the
    // first digit. For serial 9899 the sum is 487, so the number ends in 7.
    static const int weights[] = {7, 9, 1, 3};
    int sum = 0;
    for (int i = 0; i < digits.size(); ++i)
        sum += digits[i].digitValue() * weights[i % 4];
    return digits + QString::number(sum % 10);
}

QStringList padOrder(const QStringList &numbers, int formsPerSheet)
{
    const int n = int(numbers.size());
    // Number of sheets in the stack. For example, 10 numbers at 3 a sheet give pad 4 and keys
    // 1,2,3,4,1,2,3,4,1,2, so the output takes indices 0,4,8,1,5,9,2,6,3,7.
    const int pad = int(std::ceil(double(n) / formsPerSheet));
    std::vector<std::pair<int, QString>> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({pad > 0 ? i % pad + 1 : 1, numbers[i]});
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
        // Within a key, ties go by the first 20 characters; equal prefixes keep input order
        // because the sort is stable.
        return a.first != b.first ? a.first < b.first : a.second.left(20) < b.second.left(20);
    });
    QStringList out;
    for (const auto &r : rows)
        out << r.second;
    return out;
}

namespace {

QByteArray rtfBlock(const QStringList &lines, bool firstBold)
{
    QTextDocument doc;
    rtf::setupBlockDocument(&doc);
    QTextCursor cursor(&doc);
    QTextCharFormat plain = rtf::defaultCharFormat();
    plain.setFontFamilies({QStringLiteral("Liberation Sans")});
    plain.setFontPointSize(7);
    // Each line after the first opens a new block, so lines become separate paragraphs, and only
    // the first may be bold.
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock();
        QTextCharFormat f = plain;
        if (i == 0 && firstBold)
            f.setFontWeight(QFont::Bold);
        cursor.insertText(lines[i], f);
    }
    return rtf::writeRtf(&doc);
}

QByteArray logoPng()
{
    // A white square with a blue disc and a white cross, returned as PNG bytes for SW_Logo.
    QImage logo(120, 120, QImage::Format_RGB32);
    logo.fill(Qt::white);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 90, 160));
    p.setPen(Qt::NoPen);
    p.drawEllipse(4, 4, 112, 112);
    p.setBrush(Qt::white);
    p.drawRect(48, 22, 24, 76);
    p.drawRect(22, 48, 76, 24);
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    return png;
}

} // namespace

PrescriptionRun::PrescriptionRun(int count, int formsPerSheet)
{
    providers = std::make_unique<report::MemoryDataset>(
        QStringLiteral("Świadczeniodawcy"),
        QStringList{"SW_Id", "SW_NazwaSkrocona", "SW_Logo", "SW_HTML", "SW_REGON", "SW_Lekarz", "SW_PrWyk",
                    "SW_Active", "SW_Status", "SW_Flaga", "SW_TS", "SW_NFZ", "SW_Uwagi"});
    const QByteArray html = rtfBlock({QStringLiteral("Przychodnia „Zdrowie” Sp. z o.o."),
                                      QStringLiteral("Niepubliczny Zakład Opieki Zdrowotnej"),
                                      QStringLiteral("ul. Źródlana 12/3, 90-950 Łódź"),
                                      QStringLiteral("tel. 42 123 45 67"),
                                      QStringLiteral("REGON 123456789")}, true);
    const QByteArray doctor = rtfBlock({QStringLiteral("lek. med. Józef Żółkiewski-Ślęzak"),
                                        QStringLiteral("specjalista chorób wewnętrznych"),
                                        QStringLiteral("PWZ 1234567")}, true);
    // Values follow the 13 field names above in order; the RTF bytes go into SW_HTML and SW_Lekarz
    // as text through fromLatin1.
    providers->addRow({1, QStringLiteral("Przychodnia Zdrowie"), logoPng(), QString::fromLatin1(html),
                       QStringLiteral("123456789"), QString::fromLatin1(doctor), QStringLiteral("1234567"), true,
                       0, 0, QVariant(), QStringLiteral("07"), QString()});
    providers->open();

    prescriptions = std::make_unique<RunDataset>();
    for (int i = 0; i < count; ++i)
        numbers << prescriptionNumber(9899 + i);
    // Same pad keys as padOrder. The stable sort on the key alone keeps rows of one key in index
    // order, which is also number order. With count 0 the order is empty, so the comparator never
    // runs.
    const int pad = int(std::ceil(double(count) / formsPerSheet));
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [pad](int a, int b) { return a % pad < b % pad; });
    for (int i : order)
        prescriptions->addRow(numbers[i], i % pad + 1);
}

QStringList RunDataset::fieldNames() const
{
    return {"SW_Id", "REC_Id", "REC_SW_Id", "REC_Numer", "REC_Closed", "REC_Sort", "Numer"};
}

QVariant RunDataset::value(const QString &field) const
{
    // Before open or past the last row, every field reads as a null variant.
    if (eof())
        return QVariant();
    const Row &r = rows_[size_t(row_)];
    if (field == QLatin1String("REC_Numer"))
        return r.number;
    // The first 20 characters, the same prefix padOrder sorts by.
    if (field == QLatin1String("Numer"))
        return r.number.left(20);
    if (field == QLatin1String("REC_Sort"))
        return r.sortKey;
    if (field == QLatin1String("REC_Closed"))
        return false;
    // 1-based from the cursor position, so it follows print order, not number order.
    if (field == QLatin1String("REC_Id"))
        return row_ + 1;
    if (field == QLatin1String("SW_Id") || field == QLatin1String("REC_SW_Id"))
        return 1;
    // An unknown field name throws rather than giving an empty value.
    throw report::ReportError(QStringLiteral("Zbiór danych „Recepty” nie ma pola „%1”").arg(field));
}

void PrescriptionRun::attach(report::ReportEngine &engine)
{
    engine.addDataset(providers.get());
    engine.addDataset(prescriptions.get());
    // Names not matched here leave value untouched. numbers is in number order, so MinRecepta and
    // MaxRecepta are the lowest and highest numbers; an empty run gives empty strings.
    engine.setGetValueHandler([this](const QString &name, QVariant &value) {
        if (name == QLatin1String("REGON")) value = regonCode();
        if (name == QLatin1String("PrawoWykonywaniaZawodu")) value = pwzCode();
        if (name == QLatin1String("Drukarnia")) value = footer;
        if (name == QLatin1String("LinieOddzielajace")) value = cuttingLines;
        if (name == QLatin1String("Ramki")) value = frames;
        if (name == QLatin1String("MinRecepta")) value = numbers.isEmpty() ? QString() : numbers.first();
        if (name == QLatin1String("MaxRecepta")) value = numbers.isEmpty() ? QString() : numbers.last();
        if (name == QLatin1String("IloscRecept")) value = qint32(numbers.size());
        if (name == QLatin1String("DrukujOkladke")) value = cover;
        if (name == QLatin1String("NFZ")) value = QStringLiteral("07");
    });
}

QString defaultTemplatePath()
{
    const QString s = qEnvironmentVariable("MORVELA_SOURCE_DIR");
    // Without MORVELA_SOURCE_DIR the path is relative to the working directory.
    return (s.isEmpty() ? QStringLiteral(".") : s) + QStringLiteral("/templates/recepta02.fr3");
}

} // namespace fixture
