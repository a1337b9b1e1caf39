// Expressions of report objects: operators, functions, fields with Polish dataset names,
// [expression] parts of texts, and the errors that name the place.
#include "report/Expression.h"
#include "report/ReportErrors.h"
#include "report/RunConstants.h"
#include "report/TemplateIO.h"

#include <QDateTime>
#include <QTest>

using namespace report;

namespace {

// Stands in for the run's context. Variables come from a fixed map, and each looked-up name is
// recorded. Fields are known only for Świadczeniodawcy."SW_NFZ"; any other pair throws
// ExpressionError, so such errors come at evaluation, not at parse.
class FakeContext : public EvalContext {
public:
    // These values drive the rows below: a=5 makes "-a + 1" give -4 and "a = '5'" give True, and d
    // under 'dd.mm.yyyy hh:nn' gives "05.03.2026 08:07".
    QVariantMap vars{{"a", 5}, {"s", QStringLiteral("abc")}, {"b", true},
                     {"d", QDateTime(QDate(2026, 3, 5), QTime(8, 7, 9))}};
    // Each name passed to variable is appended in call order, repeats included.
    QStringList asked;
    QVariant variable(const QString &name) override
    {
        asked << name;
        // QVariantMap::value gives an invalid QVariant for a name not in the map. That is how
        // "brak" turns into empty text and "brak + 'x'" into "x".
        return vars.value(name);
    }
    QVariant field(const QString &dataset, const QString &field) override
    {
        if (dataset == QStringLiteral("Świadczeniodawcy") && field == QStringLiteral("SW_NFZ"))
            return QStringLiteral("07");
        throw ExpressionError(QStringLiteral("nieznane pole %1.%2").arg(dataset, field));
    }
};

} // namespace

class TestReportExpression : public QObject {
    Q_OBJECT
private slots:
    // Expected texts are as valueToText renders them: booleans as True/False, a comma as the
    // decimal sign and non-breaking spaces between thousands groups.
    void evaluates_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("text");
        QTest::newRow("integers") << "1 + 2 * 3" << "7";
        QTest::newRow("parentheses") << "(1 + 2) * 3" << "9";
        // Division is not integer division: 7 / 2 keeps its fraction, 3.5, and is written with a
        // comma.
        QTest::newRow("division gives a fraction") << "7 / 2" << "3,5";
        QTest::newRow("unary minus on a variable") << "-a + 1" << "-4";
        QTest::newRow("text joins") << "'Nr ' + s + 5" << "Nr abc5";
        QTest::newRow("doubled quote") << "'it''s'" << "it's";
        QTest::newRow("comparison and") << "1 < 2 and 'b' > 'a'" << "True";
        QTest::newRow("not or") << "not (1 = 1) or False" << "False";
        // Read as True or (False and False) this gives True; if or bound tighter, (True or False)
        // and False would give False.
        QTest::newRow("and binds tighter than or") << "True or False and False" << "True";
        QTest::newRow("number compares with numeric text") << "a = '5'" << "True";
        QTest::newRow("keywords ignore case") << "NOT b" << "False";
        QTest::newRow("IIF") << "IIF(b, 'tak', 'nie')" << "tak";
        QTest::newRow("Copy Polish") << "Copy('Świadczeniodawca', 1, 5)" << "Świad";
        // Index 0 gives the same as index 1: Copy('abc', 0, 2) starts at 'a' and yields "ab".
        QTest::newRow("Copy from 0") << "Copy('abc', 0, 2)" << "ab";
        QTest::newRow("Copy past end") << "Copy('abc', 5, 2)" << "";
        // The 23-digit literal lies outside 64-bit integer range. These three rows expect a huge
        // count to stop at the text's end, a huge index to give empty text, and a huge negative
        // index to act like the start.
        QTest::newRow("Copy huge count") << "Copy('abc', 2, 99999999999999999999999)" << "bc";
        QTest::newRow("Copy huge index") << "Copy('abc', 99999999999999999999999, 1)" << "";
        QTest::newRow("Copy huge negative") << "Copy('abc', 0 - 99999999999999999999999, 2)" << "ab";
        // Length counts characters, not bytes: "Łódź" has four, though its UTF-8 form is longer.
        QTest::newRow("Length counts letters") << "Length('Łódź')" << "4";
        QTest::newRow("Trim") << "Trim('  x y  ')" << "x y";
        QTest::newRow("UpperCase Polish") << "UpperCase('żółć')" << "ŻÓŁĆ";
        QTest::newRow("FormatFloat") << "FormatFloat('0.00', 3.14159)" << "3,14";
        QTest::newRow("FormatFloat thousands") << "FormatFloat('#,##0.00', 1234567.5)" << "1\u00a0234\u00a0567,50";
        QTest::newRow("FormatFloat optional digits") << "FormatFloat('0.##', 2.5)" << "2,5";
        QTest::newRow("FormatDateTime") << "FormatDateTime('dd.mm.yyyy hh:nn', d)" << "05.03.2026 08:07";
        QTest::newRow("field of a Polish dataset") << "Świadczeniodawcy.\"SW_NFZ\"" << "07";
        QTest::newRow("unknown variable is empty") << "brak" << "";
        QTest::newRow("empty variable joins as empty text") << "brak + 'x'" << "x";
        // One hundred '(' then '1', then "+1)" a hundred times: each group closes one level and
        // adds 1, so 1 + 100 = 101. Nesting this deep must still parse, unlike the 200000-level
        // rows in errors.
        QTest::newRow("nesting of a long but sound expression")
            << QString(100, u'(') + u'1' + QStringLiteral("+1)").repeated(100) << "101";
    }
    void evaluates()
    {
        QFETCH(QString, expression);
        QFETCH(QString, text);
        FakeContext ctx;
        QCOMPARE(valueToText(Expression::parse(expression).evaluate(ctx)), text);
    }

    void dateIsToday()
    {
        FakeContext ctx;
        // Both the bare name and the empty call must read today's date; only the date part is
        // compared.
        QCOMPARE(Expression::parse("Date").evaluate(ctx).toDate(), QDate::currentDate());
        QCOMPARE(Expression::parse("Date()").evaluate(ctx).toDate(), QDate::currentDate());
    }

    void errors_data()
    {
        QTest::addColumn<QString>("expression");
        // True means parse itself must throw; false means parse succeeds and only evaluate throws.
        QTest::addColumn<bool>("atParse");
        QTest::newRow("incomplete") << "1 +" << true;
        QTest::newRow("open quote") << "'abc" << true;
        QTest::newRow("open parenthesis") << "(1" << true;
        QTest::newRow("unknown function") << "Foo(1)" << true;
        QTest::newRow("argument count") << "Copy('a')" << true;
        QTest::newRow("stray character") << "1 $ 2" << true;
        // A quoted field name needs a dataset name and a dot before it, so this fails at parse.
        QTest::newRow("field without dataset") << "\"Pole\"" << true;
        QTest::newRow("text times number") << "'a' * 2" << false;
        QTest::newRow("division by zero") << "1 / 0" << false;
        QTest::newRow("unknown field") << "Recepty.\"Brak\"" << false;
        QTest::newRow("not a date") << "FormatDateTime('yyyy', 'jutro')" << false;
        // A damaged template must give an error, not run out of stack.
        const int n = 200000;
        // Each of these rows nests or chains 200000 levels, and each must end in an
        // ExpressionError at parse.
        QTest::newRow("deep parentheses") << QString(n, u'(') + u'1' + QString(n, u')') << true;
        QTest::newRow("long chain of signs") << QString(n, u'-') + u'1' << true;
        QTest::newRow("long chain of not") << QStringLiteral("not ").repeated(n) + u'b' << true;
        QTest::newRow("long sum") << u'1' + QStringLiteral("+1").repeated(n) << true;
        QTest::newRow("deep function calls") << QStringLiteral("Trim(").repeated(n) + u'1' + QString(n, u')') << true;
    }
    void errors()
    {
        QFETCH(QString, expression);
        QFETCH(bool, atParse);
        FakeContext ctx;
        // Records how far the work got, so the catch can tell which stage threw and check it
        // against atParse.
        bool parsed = false;
        try {
            Expression e = Expression::parse(expression);
            parsed = true;
            e.evaluate(ctx);
            QFAIL("no error");
        } catch (const ExpressionError &err) {
            QCOMPARE(parsed, !atParse);
            QVERIFY(!err.detail().isEmpty());
            // Only parse errors must carry the whole source text as the expression named in the
            // error.
            if (atParse)
                QCOMPARE(err.expression(), expression);
        }
    }

    void textTemplates_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        QTest::newRow("parts") << "Recepta [a] nr [s]" << "Recepta 5 nr abc";
        QTest::newRow("no expression") << "Pacjent" << "Pacjent";
        // A ']' inside a quoted string does not close the part: "']'" yields "]" and the '!'
        // outside stays.
        QTest::newRow("bracket inside a string") << "[']']!" << "]!";
        QTest::newRow("field") << "NFZ: [Świadczeniodawcy.\"SW_NFZ\"]" << "NFZ: 07";
        // An empty bracket pair adds nothing to the text.
        QTest::newRow("empty brackets") << "a[]b" << "ab";
    }
    void textTemplates()
    {
        QFETCH(QString, source);
        QFETCH(QString, text);
        FakeContext ctx;
        QCOMPARE(TextTemplate::parse(source).expand(ctx), text);
    }

    void textTemplateErrorsNameTheText()
    {
        // Both an unclosed bracket and a faulty expression inside brackets must report the whole
        // template text, not just the bracketed part.
        for (const QString &bad : {QStringLiteral("Nr [a"), QStringLiteral("[1 +]")}) {
            try {
                TextTemplate::parse(bad);
                QFAIL("no error");
            } catch (const ExpressionError &err) {
                QCOMPARE(err.expression(), bad);
            }
        }
    }

    void soleExpressionKeepsType()
    {
        FakeContext ctx;
        // A template that is exactly one part keeps that value's type (Bool here); any text around
        // it, even one space, makes the result a QString.
        QCOMPARE(TextTemplate::parse("[b]").value(ctx).typeId(), int(QMetaType::Bool));
        QCOMPARE(TextTemplate::parse(" [b]").value(ctx).typeId(), int(QMetaType::QString));
    }

    // What stays the same for a run, read from the parsed expressions: the walked dataset
    // "Recepty" and Date change, anything else stands still, also through variables.
    void runConstants_data()
    {
        QTest::addColumn<QString>("text");
        // True means the template's text cannot change during the run.
        QTest::addColumn<bool>("fixed");
        QTest::newRow("walked field") << "Nr [Recepty.\"REC_Numer\"]" << false;
        QTest::newRow("field of another dataset") << "[Świadczeniodawcy.\"SW_NFZ\"]" << true;
        // Names inside string literals, doubled quotes included, do not count as references.
        QTest::newRow("names inside literals") << "['Recepty' + 'Date' + 'it''s Recepty']" << true;
        QTest::newRow("brackets inside a literal")
            << "[IIF(Copy('[Recepty]', 1, 1) = '[', 'a', 'b')] z [REGON]" << true;
        QTest::newRow("walked field deep in a call") << "[Length(Trim(UpperCase(Recepty.\"REC_Numer\")))]" << false;
        QTest::newRow("walked field in a later part") << "[REGON] [Recepty.\"REC_Numer\"]" << false;
        QTest::newRow("clock") << "[FormatDateTime('yyyy', Date)]" << false;
        // After a dataset and a dot, Date is a field of that dataset, not the clock.
        QTest::newRow("a field named like the clock") << "[Świadczeniodawcy.Date]" << true;
        QTest::newRow("variable of fixed values") << "[Naglowek]" << true;
        QTest::newRow("variable reading the row") << "[Numer]" << false;
        QTest::newRow("variable through a variable") << "[PelnyNumer]" << false;
        // Petla refers to itself; the check must end on this cycle and count it as changing.
        QTest::newRow("variable referring to itself") << "[Petla]" << false;
        // These names are not variables of the template below, yet both must count as fixed.
        QTest::newRow("program's value") << "[IloscRecept] [MinRecepta]" << true;
    }
    void runConstants()
    {
        QFETCH(QString, text);
        QFETCH(bool, fixed);
        // Naglowek reads only another dataset and REGON; Numer reads Recepty, the dataset the
        // masterData band walks; PelnyNumer reaches Recepty only through Numer; Petla refers to
        // itself.
        const auto report = readTemplate(
            "<report version=\"1\"><variables><category name=\"Recepta\">"
            "<variable name=\"Naglowek\" value=\"'Recepta ' + Świadczeniodawcy.&quot;SW_NFZ&quot; + REGON\"/>"
            "<variable name=\"Numer\" value=\"Copy(Recepty.&quot;REC_Numer&quot;, 1, 20)\"/>"
            "<variable name=\"PelnyNumer\" value=\"'Nr ' + Numer\"/>"
            "<variable name=\"Petla\" value=\"Petla + 1\"/>"
            "</category></variables><datasets><dataset name=\"Recepty\"/></datasets>"
            "<page name=\"P\" paper=\"A4\"><band type=\"masterData\" name=\"D\" dataset=\"Recepty\" "
            "height=\"10\"/></page></report>");
        const RunConstants constants(*report);
        // The answer depends on both the parsed template and the variables and walked dataset
        // taken from the report.
        QCOMPARE(constants.textTemplate(TextTemplate::parse(text)), fixed);
    }

    void iifEvaluatesOnlyTheChosenBranch()
    {
        FakeContext ctx;
        // The third argument would throw on division by zero, so getting "x" shows that only the
        // chosen branch is evaluated.
        QCOMPARE(valueToText(Expression::parse("IIF(True, 'x', 1 / 0)").evaluate(ctx)), QStringLiteral("x"));
    }
};

QTEST_GUILESS_MAIN(TestReportExpression)
#include "tst_report_expression.moc"
