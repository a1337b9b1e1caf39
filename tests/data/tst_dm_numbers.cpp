// The prescription-number operations of the data module on a real database.
#include "DataModuleFixture.h"
#include "data/PrescriptionNumbers.h"
#include "core/Error.h"
#include "sql/DatabaseError.h"

#include <QSet>
#include <QTest>

using testdata::DataModule;

namespace {

// A 22-character number used as the stored value throughout.
const QString Stored = QStringLiteral("0107000000000000012386");

// The stored-number test as a plain LIKE over every stored text.
const QString LiteralLikeQuery = QStringLiteral("select REC_Numer from m_recepty where Trim(REC_Numer) like :Numer");

// Collects the first column as a set of 64-bit ids, with :Numer bound to param, so two queries can
// be compared as row sets whatever their order.
QSet<qint64> ids(DataModule &m, const QString &select, const QString &param)
{
    QSet<qint64> out;
    for (const QVariant &v : m.column(select, {{"Numer", param}}))
        out.insert(v.toLongLong());
    return out;
}

} // namespace

class DmNumbersTest : public QObject {
    Q_OBJECT
private slots:
    void storedNumberFailsTheTestAndTheRange();
    void existsIgnoresTheLastCharacterAndNeedsTwentyTwo_data();
    void existsIgnoresTheLastCharacterAndNeedsTwentyTwo();
    void existsMatchesLiteralLikeQuery();
    void existsUsesTheIndex();
    void conversionErrorsLeaveTheOperations();
    void databaseErrorsReachTheCaller();
};

void DmNumbersTest::storedNumberFailsTheTestAndTheRange()
{
    DataModule m;
    QString message = "stale";
    // Before anything is stored the number passes, and the message set to "stale" is cleared. The
    // range from Stored to other counts 78, while the same range with a trailing blank gives -1.
    QVERIFY(m.dm.ValidatePrescriptionNumber(Stored, message));
    QCOMPARE(message, QString());
    const QString other = "0107000000000000020084";
    QCOMPARE(m.dm.CountNumbersInRange(Stored, other), 78);
    QCOMPARE(m.dm.CountNumbersInRange(Stored + " ", other), -1); // untrimmed: 23 characters

    m.insertNumber(1, Stored, 5);
    // Marking every row closed shows that used numbers still count as stored.
    m.exec("update m_recepty set REC_Closed=true"); // used numbers count too
    QVERIFY(!m.dm.ValidatePrescriptionNumber(Stored, message));
    QCOMPARE(message, numbers::MsgStored);
    // Here the first 21 characters match a stored number, yet the checksum message wins.
    QVERIFY(!m.dm.ValidatePrescriptionNumber("0107000000000000012385", message)); // format first
    QCOMPARE(message, numbers::MsgChecksum);
    // Once Stored is in the table, a range that includes it gives -1 in either order. A one-number
    // range from other to other gives 1.
    QCOMPARE(m.dm.CountNumbersInRange(Stored, other), -1);
    QCOMPARE(m.dm.CountNumbersInRange(other, Stored), -1);
    QCOMPARE(m.dm.CountNumbersInRange(other, other), 1);
    QCOMPARE(m.dm.CountNumbersInRange(other, "0201000000000000000197"), -1);
    QCOMPARE(m.dm.ComputeCheckDigit(" 123 "), 8);
}

void DmNumbersTest::existsIgnoresTheLastCharacterAndNeedsTwentyTwo_data()
{
    QTest::addColumn<QString>("probe");
    QTest::addColumn<bool>("exists");
    // Twelve rows, one per last character including a letter and a blank. All match, since only
    // the first 21 characters are compared.
    for (QChar last : QStringLiteral("0123456789x "))
        QTest::newRow(qPrintable(QStringLiteral("last '%1'").arg(last))) << Stored.left(21) + last << true;
    // Any length other than 22 is false, even when the first 21 characters match.
    QTest::newRow("21 characters") << Stored.left(21) << false;
    QTest::newRow("23 characters") << Stored + "6" << false;
    QTest::newRow("blank in front, 23") << " " + Stored << false;
    QTest::newRow("other stem") << "0107000000000000012396" << false;
    QTest::newRow("empty") << "" << false;
    // The given number's characters are matched as they are, never as a pattern.
    QTest::newRow("pattern characters") << "%%%%%%%%%%%%%%%%%%%%%_" << false;
    QTest::newRow("one wildcard") << "01070000000000000123_6" << false;
}

void DmNumbersTest::existsIgnoresTheLastCharacterAndNeedsTwentyTwo()
{
    QFETCH(QString, probe);
    QFETCH(bool, exists);
    DataModule m;
    m.insertNumber(1, Stored);
    QCOMPARE(m.dm.PrescriptionNumberExists(probe), exists);
}

void DmNumbersTest::existsMatchesLiteralLikeQuery()
{
    DataModule m;
    // Stored texts cover blanks, extra or multi-byte leading characters, tabs, wrong lengths,
    // letters and an inner blank. Each is compared with the plain LIKE below.
    const QStringList stored = {
        Stored,                             // plain
        "  0107000000000000020084  ",       // blanks around
        "XX0107000000000000030081",         // extra leading characters
        "ĄĆ0107000000000000040088",         // leading letters of two bytes each
        "0107000000000000050085Ł",          // a two-byte last character: 23 bytes+, 22 characters
        "\t0107000000000000060082",         // a tab is no blank for Trim
        "010700000000000007008",            // 21 characters
        "0107",                             // short
        "",                                 // empty
        "0107000000000000ab0089",           // letters
        "01070000000000000800857",          // 23 characters: another number's tail
        "0107 000000000000090082",          // a blank inside
    };
    int id = 1;
    for (const QString &s : stored)
        m.insertNumber(id++, s);
    m.exec("insert into m_recepty(REC_Id,REC_SW_Id) values (:Id, 1)", {{"Id", id++}}); // NULL number

    QStringList probes = {
        Stored, "0107000000000000012380", "0107000000000000020084", "0107000000000000030089",
        "0107000000000000040088", "0107000000000000050085", "010700000000000005008Ł", "0107000000000000060082",
        "0107000000000000070082", "010700000000000007008", "0107000000000000ab0089", "0107000000000000AB0089",
        "1070000000000000800857", "0107000000000000080085", "0107000000000000090082", "107 000000000000090082",
        "XX01070000000000000300", "X0107000000000000030081", "0000000000000000000000",
    };
    // Every stored text's trimmed last 22 characters also becomes a probe, so each stored tail is
    // tried.
    for (const QString &s : stored) // every stored text's own last 22 characters, trimmed
        if (s.trimmed().size() >= 22)
            probes << s.trimmed().right(22);

    // section(' ', 0, -3) drops the last two space-separated words of the statement.
    const QString indexed = schema::StoredNumberQuery.section(u' ', 0, -3); // all rows: without "limit 1"
    for (const QString &probe : probes) {
        // The pattern lets any text come before the first 21 characters and exactly one character
        // after them.
        const QString pattern = "%" + probe.left(21) + "_";
        const bool literal = !m.column(LiteralLikeQuery, {{"Numer", pattern}}).isEmpty();
        // Exists must agree with the LIKE for 22-character probes and be false for any other
        // length.
        QCOMPARE(m.dm.PrescriptionNumberExists(probe), literal && probe.size() == 22);
        if (probe.size() == 22) // the very same rows, not just the same answer
            QCOMPARE(ids(m, indexed, probe.left(21)),
                     ids(m, "select REC_Id from m_recepty where Trim(REC_Numer) like :Numer", pattern));
    }
}

void DmNumbersTest::existsUsesTheIndex()
{
    DataModule m;
    sql::Query q(m.dm.nxDatabase);
    // Asks the database for the plan of the same statement with a placeholder parameter and joins
    // its detail rows. The full plan is printed when the named index is missing.
    q.sql() << "explain query plan " + schema::StoredNumberQuery;
    q.paramByName("Numer").setAsString("x");
    QString detail;
    for (q.open(); !q.eof(); q.next())
        detail += q.fieldByName("detail").asString();
    QVERIFY2(detail.contains("recnumer_tail_idx"), qPrintable(detail));
}

void DmNumbersTest::conversionErrorsLeaveTheOperations()
{
    DataModule m;
    QString message = "stale";
    // Non-digit text throws ConvertError, and the message has already been cleared before the
    // throw.
    QVERIFY_THROWS_EXCEPTION(core::ConvertError, m.dm.ValidatePrescriptionNumber("ab07000000000000012386", message));
    QCOMPARE(message, QString());
    QVERIFY_THROWS_EXCEPTION(core::ConvertError,
                             m.dm.CountNumbersInRange("0107000000214748364883", "0107000000000000000086"));
    // 2147483648 does not fit in int, so the count must come back as a 64-bit value. The range
    // just above throws ConvertError instead.
    QCOMPARE(m.dm.CountNumbersInRange("0107000000214748364780", "0107000000000000000086"), 2147483648LL);
    QCOMPARE(m.dm.CountNumbersInRange("0107000000000000000093", "0107000000000099999982"), 1000000);
}

void DmNumbersTest::databaseErrorsReachTheCaller()
{
    DataModule m;
    // With the table gone, both the lookup and the validation pass DatabaseError on to the caller.
    m.exec("drop table m_recepty");
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, m.dm.PrescriptionNumberExists(Stored));
    QString message;
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, m.dm.ValidatePrescriptionNumber(Stored, message));
    // A 21-character probe returns false without any query, so nothing is thrown even with the
    // table gone.
    QCOMPARE(m.dm.PrescriptionNumberExists(Stored.left(21)), false); // no query for a wrong length
}

QTEST_GUILESS_MAIN(DmNumbersTest)
#include "tst_dm_numbers.moc"
