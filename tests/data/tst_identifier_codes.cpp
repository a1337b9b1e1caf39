// The coded identifiers of the form: the REGON code and the licence-number code.
#include "data/IdentifierCodes.h"

#include <QTest>

// The rows pin exact outputs. A valid REGON gives "2", its digits unchanged, then four more
// digits, which differ between the 9- and 14-digit rows. Anything else gives "0" and raises
// nothing.
class IdentifierCodesTest : public QObject {
    Q_OBJECT
private slots:
    void regonCode_data();
    void regonCode();
    void pwzCode_data();
    void pwzCode();
};

void IdentifierCodesTest::regonCode_data()
{
    QTest::addColumn<QString>("regon");
    QTest::addColumn<QString>("code");
    QTest::newRow("9 digits") << "123456789" << "21234567890001";
    QTest::newRow("14 digits") << "12345678901234" << "2123456789012340009";
    QTest::newRow("empty") << "" << "0";
    // The input is not trimmed, so a letter, an inner blank or a leading blank each turn the whole
    // value into "0". Only a string of ASCII digits gets a code.
    QTest::newRow("letter has no check digit") << "12345678A" << "0";
    QTest::newRow("blank inside") << "1234 5678" << "0";
    QTest::newRow("blank around is not trimmed") << " 123456789" << "0";
}

void IdentifierCodesTest::regonCode()
{
    QFETCH(QString, regon);
    QFETCH(QString, code);
    QCOMPARE(idcodes::RegonCode(regon), code);
}

void IdentifierCodesTest::pwzCode_data()
{
    QTest::addColumn<QString>("licence");
    QTest::addColumn<QString>("code");
    QTest::newRow("7 digits") << "1234567" << "3012345677";
    // Every code is "30", the licence's digits padded with zeros in front to seven, then one more
    // digit that varies with them. For "12345" that is "30" + "0012345" + "6".
    QTest::newRow("fewer digits get zeros in front") << "12345" << "3000123456";
    QTest::newRow("letters, blanks and dashes dropped") << "PWZ 123-45-67" << "3012345677";
    QTest::newRow("digits after the seventh dropped") << "123456789" << "3012345677";
    // A non-empty text with no digit still gets a full code from seven zeros. Only the empty
    // string gives "0".
    QTest::newRow("no digit at all") << "abc" << "3000000001";
    // The Arabic-Indic digits are not counted as digits, so only "7" is left, padded to "0000007".
    QTest::newRow("digits of other scripts dropped") << QString::fromUtf8("١٢٣") + "7" << "3000000070";
    QTest::newRow("empty") << "" << "0";
}

void IdentifierCodesTest::pwzCode()
{
    QFETCH(QString, licence);
    QFETCH(QString, code);
    QCOMPARE(idcodes::PwzCode(licence), code);
}

QTEST_APPLESS_MAIN(IdentifierCodesTest)
#include "tst_identifier_codes.moc"
