// The rules of prescription numbers that need no database.
#include "data/PrescriptionNumbers.h"
#include "core/Error.h"

#include <QTest>

namespace {
// A number from its first 21 characters and their check digit.
QString complete(const QString &first21)
{
    // Appends ComputeCheckDigit of the 21 characters, so every number built here has a matching
    // check digit.
    return first21 + QString::number(numbers::ComputeCheckDigit(first21));
}
} // namespace

class PrescriptionNumbersTest : public QObject {
    Q_OBJECT
private slots:
    void checkDigit_data();
    void checkDigit();
    void format_data();
    void format();
    void formatRaisesWhenHeaderIsNoNumber();
    void count_data();
    void count();
    void countRaisesAboveInt32();
};

void PrescriptionNumbersTest::checkDigit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("digit");
    // The rows fit a weighted sum with weights 7, 9, 1, 3 repeating from the left, whose last
    // digit is the result. Here 1·7 + 2·9 + 3·1 = 28 gives 8.
    QTest::newRow("123") << "123" << 8;
    QTest::newRow("blanks around") << " 123 " << 8;
    // Blanks and control characters around the digits are trimmed, but not those inside.
    QTest::newRow("control characters around") << "\t\r\n123\x01" << 8;
    QTest::newRow("9") << "9" << 3;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("300000000") << "300000000" << 1;
    QTest::newRow("range start") << "010700000000000001238" << 6;
    QTest::newRow("range end") << "010700000000000002008" << 4;
    // 21 nines: five rounds of 7+9+1+3 = 20, plus one 7, make 107, and 107·9 = 963.
    QTest::newRow("highest sum") << "999999999999999999999" << 3; // 963
    QTest::newRow("long text") << QString(40, u'1') << 0;         // ten rounds of 7+9+1+3
    // -1 stands for "no digit computed". That is the result for empty text and for anything that
    // is not ASCII digits after trimming.
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("blanks only") << "   " << -1;
    QTest::newRow("letter") << "12a" << -1;
    QTest::newRow("blank inside") << "1 23" << -1;
    QTest::newRow("non-ASCII digits") << QString::fromUtf8("١٢٣") << -1;
    QTest::newRow("fullwidth digit") << QString::fromUtf8("１") << -1;
    // U+00A0 is not trimmed, so the text does not start with a digit.
    QTest::newRow("no-break space is no blank") << QString::fromUtf8("\u00a0123") << -1;
}

void PrescriptionNumbersTest::checkDigit()
{
    QFETCH(QString, text);
    QFETCH(int, digit);
    QCOMPARE(numbers::ComputeCheckDigit(text), digit);
}

void PrescriptionNumbersTest::format_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("message");
    // The 21 characters of "range start" followed by its check digit 6.
    const QString valid = "0107000000000000012386";
    QTest::newRow("valid") << valid << "";
    // Length is checked first: any length but 22 gives MsgLength, whatever else is wrong.
    QTest::newRow("21 characters") << valid.left(21) << numbers::MsgLength;
    QTest::newRow("23 characters") << valid + "0" << numbers::MsgLength;
    QTest::newRow("length before anything else") << "9999999999999999999997" + QStringLiteral("x") << numbers::MsgLength;
    QTest::newRow("trailing blank counts") << valid + " " << numbers::MsgLength;
    // Types 00, 01, 02 and 07 pass. The type is checked before the branch, so "99" with branch 00
    // reports MsgType.
    for (const char *type : {"00", "01", "02", "07"})
        QTest::newRow(qPrintable(QStringLiteral("type %1").arg(type)))
            << complete(QString::fromLatin1(type) + "0700000000000001238") << "";
    QTest::newRow("type 03") << complete("030700000000000001238") << numbers::MsgType;
    QTest::newRow("type 99, branch 00") << complete("990000000000000001238") << numbers::MsgType;
    // Branches 01 to 16 pass; 00 and 17 are out of range.
    QTest::newRow("branch 01") << complete("010100000000000001238") << "";
    QTest::newRow("branch 16") << complete("011600000000000001239") << "";
    QTest::newRow("branch 00") << complete("010000000000000001238") << numbers::MsgBranch;
    QTest::newRow("branch 17") << complete("011700000000000001238") << numbers::MsgBranch;
    // A 21st digit of 7 is refused even with a fitting check digit; 9 passes.
    QTest::newRow("21st digit 7 with fitting check digit") << complete("010700000000000001237") << numbers::MsgDigit21;
    QTest::newRow("21st digit 9") << complete("010700000000000001239") << "";
    QTest::newRow("wrong check digit") << "0107000000000000012385" << numbers::MsgChecksum;
    // A letter gives MsgChecksum rather than an exception, as long as it is not in the type or
    // branch.
    QTest::newRow("letter in the middle") << "010700000a000000012386" << numbers::MsgChecksum;
    QTest::newRow("letter as check digit") << "010700000000000001238x" << numbers::MsgChecksum;
}

void PrescriptionNumbersTest::format()
{
    QFETCH(QString, number);
    QFETCH(QString, message);
    QCOMPARE(numbers::CheckNumberFormat(number), message);
}

void PrescriptionNumbersTest::formatRaisesWhenHeaderIsNoNumber()
{
    // Type and branch are read as numbers, so a non-digit there raises ConvertError instead of
    // returning a message.
    QVERIFY_THROWS_EXCEPTION(core::ConvertError, numbers::CheckNumberFormat("ab07000000000000012386"));
    QVERIFY_THROWS_EXCEPTION(core::ConvertError, numbers::CheckNumberFormat("01x7000000000000012386"));
}

void PrescriptionNumbersTest::count_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<qint64>("count");
    // The count is the difference of characters 3 to 20 plus one; the 21st and 22nd characters are
    // ignored. Here 00200 − 00123 = 77, plus 1 makes 78, in either order.
    QTest::newRow("example") << "0107000000000000012386" << "0107000000000000020084" << qint64(78);
    QTest::newRow("swapped") << "0107000000000000020084" << "0107000000000000012386" << qint64(78);
    QTest::newRow("with itself") << "0107000000000000012386" << "0107000000000000012386" << qint64(1);
    // Numbers of different types give -1 instead of a count.
    QTest::newRow("types differ") << "0107000000000000012386" << "0201000000000000000197" << qint64(-1);
    QTest::newRow("21st digits differ") << "0107000000000000000093" << "0107000000000099999982" << qint64(1000000);
    QTest::newRow("only check digits differ") << "0107000000000000000093" << "0107000000000000000094" << qint64(1);
    // The difference 2147483647 still fits 32 bits, so the count is 2147483648. One more raises.
    QTest::newRow("largest") << "0107000000214748364780" << "0107000000000000000086" << qint64(2147483648LL);
}

void PrescriptionNumbersTest::count()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(qint64, count);
    QCOMPARE(numbers::CountNumbersBetween(first, last), count);
}

void PrescriptionNumbersTest::countRaisesAboveInt32()
{
    QVERIFY_THROWS_EXCEPTION(core::ConvertError,
                             numbers::CountNumbersBetween("0107000000214748364883", "0107000000000000000086"));
    // Tails that differ from character 3 on have 18 digits: too big whatever they hold.
    QVERIFY_THROWS_EXCEPTION(core::ConvertError,
                             numbers::CountNumbersBetween("0101000000000000000093", "0116000000000000000093"));
}

QTEST_GUILESS_MAIN(PrescriptionNumbersTest)
#include "tst_prescription_numbers.moc"
