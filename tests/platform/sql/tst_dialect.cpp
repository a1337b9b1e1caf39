// The mapping of the program's SQL forms onto SQLite, text in, text out.
#include "sql/DatabaseError.h"
#include "sql/Dialect.h"

#include <QTest>

// Covers translateSql and parameterNames: placeholder numbering, SUBSTRING rewriting, locale
// collation, statement splitting and rejected locales.
class DialectTest : public QObject {
    Q_OBJECT
private slots:
    void translates_data();
    void translates();
    void splitsStatements();
    void alterAddCollatesOnlyLocalizedTables();
    void rejectsUnknownLocale();
};

void DialectTest::translates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("params");

    // Names become ?N in order of first use, compared without case, and the list keeps each name's
    // first spelling: :a is ?1, :B is ?2, and :A reuses ?1.
    QTest::newRow("params numbered by first use, case-insensitive")
        << "select :a, :B, :A" << "select ?1, ?2, ?1" << QStringList{"a", "B"};
    QTest::newRow("new$ and old$ names")
        << "update t set X=:new$X where X=:old$X" << "update t set X=?1 where X=?2"
        << QStringList{"new$X", "old$X"};
    // Colons inside single or double quotes, brackets, line comments and block comments pass
    // through unchanged.
    QTest::newRow("colons in literals and comments are no params")
        << "select ':x', \":y\", [a:b] -- :z\n/* :w */ from t" << "select ':x', \":y\", [a:b] -- :z\n/* :w */ from t"
        << QStringList{};
    QTest::newRow("doubled quote inside literal")
        << "select 'it''s :x', :p" << "select 'it''s :x', ?1" << QStringList{"p"};
    // Inside substring, "from" and "for" become commas and the function becomes substr, at any
    // nesting and in any case.
    QTest::newRow("substring with from and for")
        << "select substring(REC_Numer from 1 for 20) as Numer" << "select substr(REC_Numer , 1 , 20) as Numer"
        << QStringList{};
    QTest::newRow("substring nested, from only")
        << "select SUBSTRING ( trim(substring(a from 2)) FROM :n)" << "select substr ( trim(substr(a , 2)) , ?1)"
        << QStringList{"n"};
    // Only the "from" inside substring's parentheses is rewritten.
    QTest::newRow("from of the statement stays")
        << "select substring(a from 1 for 2) from t" << "select substr(a , 1 , 2) from t" << QStringList{};
    // The locale clause is removed, and COLLATE pl goes after each varchar, text or char type,
    // before any constraint; other types and a column with its own collate are left alone.
    QTest::newRow("locale clause collates text columns only")
        << "create table t\nDEFAULT LOCALE 1045\n(\n  A integer not null primary key,\n  B varchar(60),\n"
           "  C TEXT,\n  D IMAGE,\n  E boolean default false,\n  F char ( 2 ) not null,\n  G varchar(5) collate nocase\n)"
        << "create table t\n\n(\n  A integer not null primary key,\n  B varchar(60) COLLATE pl,\n"
           "  C TEXT COLLATE pl,\n  D IMAGE,\n  E boolean default false,\n  F char ( 2 ) COLLATE pl not null,\n"
           "  G varchar(5) collate nocase\n)"
        << QStringList{};
    QTest::newRow("table without locale untouched")
        << "create table t (B varchar(60))" << "create table t (B varchar(60))" << QStringList{};
}

void DialectTest::translates()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QStringList, params);
    const sql::Translation t = sql::translateSql(text);
    // Each row holds one statement, and parameterNames on the original text must agree with the
    // translation's list.
    QCOMPARE(t.statements.size(), size_t(1));
    QCOMPARE(QString::fromUtf8(t.statements[0]), expected);
    QCOMPARE(t.paramNames, params);
    QCOMPARE(sql::parameterNames(text), params);
}

void DialectTest::splitsStatements()
{
    // Empty statements are dropped, a semicolon inside a literal does not split, a comment stays
    // with the statement after it, and :p is ?1 in its own statement.
    const sql::Translation t = sql::translateSql("create table a (x);\n\n ; -- nothing\ninsert into a values (';:q');\nselect :p");
    QCOMPARE(t.statements.size(), size_t(3));
    QCOMPARE(t.statements[1], QByteArray("-- nothing\ninsert into a values (';:q')"));
    QCOMPARE(t.statements[2], QByteArray("select ?1"));
}

void DialectTest::alterAddCollatesOnlyLocalizedTables()
{
    // Only the table the callback accepts counts as localized.
    const auto localized = [](const QString &table) { return table == "loc"; };
    QCOMPARE(sql::translateSql("alter table loc add N varchar(5)", localized).statements[0],
             QByteArray("alter table loc add N varchar(5) COLLATE pl"));
    QCOMPARE(sql::translateSql("alter table other add N varchar(5)", localized).statements[0],
             QByteArray("alter table other add N varchar(5)"));
    QCOMPARE(sql::translateSql("alter table loc add N integer default 1", localized).statements[0],
             QByteArray("alter table loc add N integer default 1"));
    // A translation that consulted the callback is marked not cacheable.
    QVERIFY(!sql::translateSql("alter table loc add N varchar(5)", localized).cacheable);
}

void DialectTest::rejectsUnknownLocale()
{
    // 1033 is not an accepted locale, so translation throws DatabaseError.
    QVERIFY_THROWS_EXCEPTION(sql::DatabaseError, sql::translateSql("create table t DEFAULT LOCALE 1033 (a varchar(2))"));
}

QTEST_GUILESS_MAIN(DialectTest)
#include "tst_dialect.moc"
