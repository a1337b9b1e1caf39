// The values the main window gives the print template.
#include "MainFormFixture.h"

#include "data/SettingNames.h"
#include "dataset/CachedDataSet.h"
#include "report/ReportEngine.h"
#include "widgets/FileNameEdit.h"

#include <QFile>

// Tests the answers the main window's frxReportGetValue gives the report engine. init builds a new
// fixture before each test and cleanup drops it afterwards, so settings written in one test do not
// reach the next.
class ReportVariablesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainFormFixture> f;

    // Calls the form's hook with v as both input and output. A name the hook does not handle
    // leaves v as start, and the default start string makes such a name show up as "przed".
    QVariant ask(const QString &name, const QVariant &start = QStringLiteral("przed"))
    {
        QVariant v = start;
        f->form->frxReportGetValue(name, v);
        return v;
    }

private slots:
    // Sample data is loaded, then provider 2 gets a blank NFZ code and provider 3 gets '07'.
    // providerValues can then check an unset code, a blank code and a real one.
    void init()
    {
        f = std::make_unique<MainFormFixture>();
        f->start();
        f->insertSampleData();
        f->exec(QStringLiteral("update m_swiadczeniodawca set SW_NFZ=' ' where SW_Id=2"));
        f->exec(QStringLiteral("update m_swiadczeniodawca set SW_NFZ='07' where SW_Id=3"));
        // Closing and reopening the cached provider set makes it reread the rows changed by the
        // direct SQL updates above before any test locates them.
        DM->SwCDS->close();
        DM->SwCDS->open();
    }
    // Releases the fixture after each test so that the next init starts from a new one.
    void cleanup() { f.reset(); }

    // Missing and empty settings both fall back to "Wydruk własny". Only the exact lower-case
    // "<br>" becomes CR LF. Replacement runs left to right without rescanning, so in "<br<br>>"
    // only the inner tag at index 3 is replaced, giving "<br", CR LF, ">". Blanks are not trimmed.
    void footer_data()
    {
        QTest::addColumn<QVariant>("setting"); // invalid: no value stored
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << QVariant() << "Wydruk własny";
        QTest::newRow("empty") << QVariant(QString()) << "Wydruk własny";
        QTest::newRow("three lines") << QVariant(QStringLiteral("Drukarnia Łódź<br>ul. Żytnia 5<br>NIP 123"))
                                     << "Drukarnia Łódź\r\nul. Żytnia 5\r\nNIP 123";
        QTest::newRow("capital tag unchanged") << QVariant(QStringLiteral("A<BR>B<Br>C")) << "A<BR>B<Br>C";
        QTest::newRow("tag alone") << QVariant(QStringLiteral("<br>")) << "\r\n";
        QTest::newRow("no overlap, no rescan") << QVariant(QStringLiteral("<br<br>>")) << "<br\r\n>";
        QTest::newRow("blanks kept") << QVariant(QStringLiteral("   ")) << "   ";
    }
    void footer()
    {
        QFETCH(QVariant, setting);
        QFETCH(QString, expected);
        // An invalid row writes nothing, so the setting stays unset. Every row, the fallback
        // included, must come back as a QString.
        if (setting.isValid())
            DM->WriteStringSetting(settings::StopkaDrukarni, setting.toString());
        const QVariant v = ask(QStringLiteral("Drukarnia"));
        QCOMPARE(v.typeId(), QMetaType::QString);
        QCOMPARE(v.toString(), expected);
    }

    // Names match exactly: "regon" differs from "REGON" only in case, and "Ramki " only by its
    // trailing blank, so neither is answered.
    void unknownNamesLeaveTheValue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("lower case") << "regon";
        QTest::newRow("trailing blank") << "Ramki ";
        QTest::newRow("other") << "Ilosc";
        QTest::newRow("empty") << "";
    }
    void unknownNamesLeaveTheValue()
    {
        QFETCH(QString, name);
        // A byte-array start value, a type none of the handled names return, so any overwrite
        // would make the comparison fail.
        const QVariant start(QByteArray("\x01\x02", 2));
        QCOMPARE(ask(name, start), start);
    }

    void typedValues()
    {
        // The report name LinieOddzielajace is answered from the setting LinieRozdzielajace, as a
        // Bool rather than as text.
        DM->WriteBoolSetting(settings::LinieRozdzielajace, false);
        const QVariant lines = ask(QStringLiteral("LinieOddzielajace"));
        QCOMPARE(lines.typeId(), QMetaType::Bool);
        QCOMPARE(lines.toBool(), false);
        const QVariant frames = ask(QStringLiteral("Ramki")); // default True
        QCOMPARE(frames.typeId(), QMetaType::Bool);
        QCOMPARE(frames.toBool(), true);

        // The tick decides at once; the stored setting plays no part.
        DM->WriteBoolSetting(settings::DrukujOkladke, true);
        f->form->DrukujOkladke->setChecked(false);
        QCOMPARE(ask(QStringLiteral("DrukujOkladke")), QVariant(false));
        f->form->DrukujOkladke->setChecked(true);
        QCOMPARE(ask(QStringLiteral("DrukujOkladke")), QVariant(true));
    }

    // Answers follow the provider row SwCDS currently stands on, so each locate changes what the
    // next ask returns.
    void providerValues()
    {
        QVERIFY(DM->SwCDS->locate(QStringLiteral("SW_Id"), 1));
        QCOMPARE(ask(QStringLiteral("NFZ")), QVariant(QString())); // never chosen
        // IloscRecept is an Int: 0 for provider 1 and 6 for provider 2 in the sample data.
        const QVariant count = ask(QStringLiteral("IloscRecept"));
        QCOMPARE(count.typeId(), QMetaType::Int);
        QCOMPARE(count.toInt(), 0);
        // REGON and PWZ are compared with the data module's own getters, so only the pass-through
        // is checked, not the codes themselves.
        QCOMPARE(ask(QStringLiteral("REGON")), QVariant(DM->GetRegonCode()));
        QCOMPARE(ask(QStringLiteral("PrawoWykonywaniaZawodu")), QVariant(DM->GetPwzCode()));

        QVERIFY(DM->SwCDS->locate(QStringLiteral("SW_Id"), 2));
        QCOMPARE(ask(QStringLiteral("NFZ")), QVariant(QStringLiteral(" "))); // "bez kodu NFZ"
        QCOMPARE(ask(QStringLiteral("IloscRecept")), QVariant(6));
        QVERIFY(DM->SwCDS->locate(QStringLiteral("SW_Id"), 3));
        QCOMPARE(ask(QStringLiteral("NFZ")), QVariant(QStringLiteral("07")));
    }

    // MinRecepta and MaxRecepta stay empty until a print run has happened. A PDF export for
    // provider 2 sets them, and they keep their values after the cursor moves to provider 1.
    void lowestAndHighestComeFromTheLastRun()
    {
        QCOMPARE(ask(QStringLiteral("MinRecepta")), QVariant(QString()));
        QCOMPARE(ask(QStringLiteral("MaxRecepta")), QVariant(QString()));
        QVERIFY(DM->SwCDS->locate(QStringLiteral("SW_Id"), 2));
        // The template is found through a source-folder environment variable, which must be set
        // when the test runs.
        f->form->SzablonEdit->setText(qEnvironmentVariable("MORVELA_SOURCE_DIR") + QStringLiteral("/templates/recepta02.fr3"));
        // Replaces the export's file-name question with one that returns an empty name, so the run
        // needs no user input.
        f->form->frxPDFExport.askFileName = [] { return QString(); };
        f->form->PDFButtonClick();
        QCOMPARE(ask(QStringLiteral("MinRecepta")), QVariant(QStringLiteral("0107000000000000100086")));
        QCOMPARE(ask(QStringLiteral("MaxRecepta")), QVariant(QStringLiteral("0107000000000000100586")));
        // Another provider keeps them.
        QVERIFY(DM->SwCDS->locate(QStringLiteral("SW_Id"), 1));
        QCOMPARE(ask(QStringLiteral("MaxRecepta")), QVariant(QStringLiteral("0107000000000000100586")));
    }

    // An error raised while the engine fetches a variable is not swallowed by the hook: prepare()
    // lets core::Error reach the caller.
    void sourceErrorsGoToTheEngine()
    {
        // A footer stored as a number is a value of the wrong kind for a text setting.
        f->form->frxReport->loadFromData("<report version=\"1\"><page name=\"P\"><band type=\"reportTitle\" "
                                         "name=\"T\" height=\"10\"><text x=\"0\" y=\"0\" width=\"50\" height=\"5\">"
                                         "[Drukarnia]</text></band></page></report>");
        DM->WriteBoolSetting(settings::StopkaDrukarni, true);
        // The only text object reads [Drukarnia], so prepare() must ask for the footer and meet
        // the stored value of the wrong kind.
        QVERIFY_THROWS_EXCEPTION(core::Error, f->form->frxReport->prepare());
    }
};

// Generates main(), which creates the application and runs each private slot as a test, with init
// and cleanup around each.
QTEST_MAIN(ReportVariablesTest)
#include "tst_ReportVariables.moc"
