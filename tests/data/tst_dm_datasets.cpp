// The provider and prescription datasets of the data module and their rules, on a database
// in a temporary program folder, with a fake main window for the two ticks and the status bar.
#include "DataModuleFixture.h"
#include "data/MainWindowLink.h"
#include "dataset/CachedDataSet.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// The two ticks are plain fields the tests set before opening a dataset. Panels are indexed by
// panel number, and log keeps the order of writes and repaints.
class FakeMainWindow : public MainWindowLink {
public:
    bool showHidden = false;
    bool showPrinted = false;
    QString panels[6];
    QStringList log; // "2:<text>" for each panel write, "paint" for each repaint

    bool ShowHiddenProvidersTicked() const override { return showHidden; }
    bool ShowPrintedPrescriptionsTicked() const override { return showPrinted; }
    void SetStatusPanelText(int panel, const QString &text) override
    {
        panels[panel] = text;
        log << QString("%1:%2").arg(panel).arg(text);
    }
    void SetStatusPanelImageIndex(int, int) override {}
    void SetStatusPanelHintTitle(int, const QString &) override {}
    void UpdateStatusBar() override { log << "paint"; }
    // Each load of the number list writes panel 3 once, so counting "3:" entries counts loads.
    int loadsOfNumbers() const { return log.filter(QRegularExpression("^3:")).size(); }
};

struct Env : testdata::DataModule {
    FakeMainWindow main;

    Env() { dm.MainWindow = &main; }
    // Values are spliced into the SQL text. active goes in unquoted, so "null" stores NULL. REGON
    // and PrWyk are built from the id, so each provider's values differ.
    void provider(int id, const QString &name, const QString &active = "true")
    {
        exec(QString("insert into m_swiadczeniodawca (SW_Id, SW_NazwaSkrocona, SW_Active, SW_REGON, SW_PrWyk) "
                     "values (%1, '%2', %3, '12345678%1', 'PWZ %1')").arg(id).arg(name, active));
    }
    // Worked number: provider 2, id 1 gives '01070000000000' + '000001' + '86' =
    // "0107000000000000000186", 22 characters. Zero-padding the id to six digits keeps the numbers
    // distinct and of equal length.
    void numbers(int provider, int firstId, int count, bool closed)
    {
        for (int i = 0; i < count; ++i)
            exec(QString("insert into m_recepty (REC_Id, REC_SW_Id, REC_Numer, REC_Closed) values "
                         "(%1, %2, '01070000000000%3%4', %5)")
                     .arg(firstId + i).arg(provider).arg(firstId + i, 6, 10, QChar('0')).arg("86").arg(closed));
    }
    // Three active providers and one hidden; Adamski (the first in order) has 2 numbers not
    // yet used and 5 used; Łukasik has 1 of each.
    void standardProviders()
    {
        provider(1, "Zieliński");
        provider(2, "Adamski");
        provider(3, "Łukasik");
        provider(4, "Kowalski", "false");
        numbers(2, 1, 2, false);
        numbers(2, 10, 5, true);
        numbers(3, 20, 1, false);
        numbers(3, 21, 1, true);
    }
    // Short name of the provider row the dataset is on.
    QString current() { return dm.SwCDS->fieldByName("SW_NazwaSkrocona").asString(); }
};

} // namespace

class DMDatasetsTest : public QObject {
    Q_OBJECT
private slots:
    void emptyProviderTable();
    void countsUnderTheTicks_data();
    void countsUnderTheTicks();
    void openingLoadsNumbersTwice();
    void listOrderAndFields();
    void nullActiveNeverListed();
    void movesAndLocatesReloadNumbers();
    void nextIdentifier_data();
    void nextIdentifier();
    void newProviderGetsIdentifierAndIsActive();
    void failingIdentifierLeavesProviderUnsaved();
    void editKeepsIdentifier();
    void sortKeyWrittenThroughModifyStatement();
    void closeProviderPrescriptions_data();
    void closeProviderPrescriptions();
    void closeMarksNumbersNotShown();
    void identifierCodesFollowCurrentRow();
};

void DMDatasetsTest::emptyProviderTable()
{
    // With no providers the number list is still opened and left empty, panels 2 and 3 are never
    // written, numbers load only once, and the SW_Id parameter of QRec is 0.
    Env e;
    e.dm.SwCDS->open();
    QVERIFY(e.dm.SwCDS->isEmpty());
    QVERIFY(e.dm.RecCDS->active());
    QVERIFY(e.dm.RecCDS->isEmpty());
    QCOMPARE(e.main.panels[2], QString());
    QCOMPARE(e.main.panels[3], QString());
    QCOMPARE(e.main.loadsOfNumbers(), 1); // no after-scroll load
    QCOMPARE(e.dm.QRec->paramByName("SW_Id").value(), QVariant(0));
}

void DMDatasetsTest::countsUnderTheTicks_data()
{
    QTest::addColumn<bool>("showHidden");
    QTest::addColumn<bool>("showPrinted");
    QTest::addColumn<QString>("panel2");
    QTest::addColumn<QString>("panel3");
    QTest::newRow("both off") << false << false << "Św.: 3" << "Rec.: 2";
    QTest::newRow("hidden shown") << true << false << "Św.: 4" << "Rec.: 2";
    QTest::newRow("printed shown") << false << true << "Św.: 3" << "Rec.: 7";
    QTest::newRow("both on") << true << true << "Św.: 4" << "Rec.: 7";
}

void DMDatasetsTest::countsUnderTheTicks()
{
    QFETCH(bool, showHidden);
    QFETCH(bool, showPrinted);
    QFETCH(QString, panel2);
    QFETCH(QString, panel3);
    Env e;
    e.standardProviders();
    e.main.showHidden = showHidden;
    e.main.showPrinted = showPrinted;
    e.dm.SwCDS->open();
    // Adamski comes first by name whatever the ticks.
    QCOMPARE(e.current(), QString("Adamski"));
    QCOMPARE(e.main.panels[2], panel2);
    QCOMPARE(e.main.panels[3], panel3);
    // The record counts are read back from the panel texts: "Św.: 3".mid(5) skips the five
    // characters "Św.: " and gives "3", and "Rec.: 7".mid(6) gives "7". So panel and dataset must
    // agree. Both off: 3 of 4 providers and Adamski's 2 unused numbers; printed shown adds his 5
    // used ones for 7.
    QCOMPARE(e.dm.SwCDS->recordCount(), panel2.mid(5).toInt());
    QCOMPARE(e.dm.RecCDS->recordCount(), panel3.mid(6).toInt());
}

void DMDatasetsTest::openingLoadsNumbersTwice()
{
    Env e;
    e.standardProviders();
    e.dm.SwCDS->open();
    // after-open: numbers, panel 2; after-scroll: the same numbers again; each write repainted
    QCOMPARE(e.main.log, QStringList({"3:Rec.: 2", "paint", "2:Św.: 3", "paint", "3:Rec.: 2", "paint"}));
    // a reload of the numbers alone reads the show-printed tick afresh and leaves panel 2
    e.main.log.clear();
    // Changing the tick and then closing and reopening only the number list shows that the tick is
    // read at each open.
    e.main.showPrinted = true;
    e.dm.RecCDS->close();
    e.dm.RecCDS->open();
    QCOMPARE(e.main.log, QStringList({"3:Rec.: 7", "paint"}));
}

void DMDatasetsTest::listOrderAndFields()
{
    Env e;
    e.standardProviders();
    e.main.showHidden = true;
    e.dm.SwCDS->open();
    QStringList names;
    for (e.dm.SwCDS->first(); !e.dm.SwCDS->eof(); e.dm.SwCDS->next())
        names << e.current();
    // Ł sorts between K and Z here, which plain code-point order would not give, since Ł lies
    // above Z.
    QCOMPARE(names, QStringList({"Adamski", "Kowalski", "Łukasik", "Zieliński"})); // Polish order
    QCOMPARE(e.dm.SwCDS->fieldCount(), 13);
    QCOMPARE(e.dm.SwCDS->field(0).name(), QString("SW_Id"));
    QCOMPARE(e.dm.SwCDS->field(12).name(), QString("SW_Uwagi"));

    // Adamski (id 2), with used numbers shown, so the list has rows to read fields from.
    QVERIFY(e.dm.SwCDS->locate("SW_Id", 2));
    e.main.showPrinted = true;
    e.dm.RecCDS->close();
    e.dm.RecCDS->open();
    QStringList fields;
    for (int i = 0; i < e.dm.RecCDS->fieldCount(); ++i)
        fields << e.dm.RecCDS->field(i).name();
    QCOMPARE(fields, QStringList({"SW_Id", "REC_Id", "REC_SW_Id", "REC_Numer", "REC_Closed", "REC_Sort", "Numer"}));
    QCOMPARE(e.dm.RecCDS->fieldByName("REC_Closed").type(), dataset::FieldType::Boolean);
    QCOMPARE(e.dm.RecCDS->fieldByName("REC_Sort").asInteger(), 1); // the column's default
    const QString numer = e.dm.RecCDS->fieldByName("REC_Numer").asString();
    // Numbers built by numbers() are 22 characters long, and the computed Numer field holds their
    // first 20.
    QCOMPARE(numer.size(), 22);
    QCOMPARE(e.dm.RecCDS->fieldByName("Numer").asString(), numer.left(20));
}

void DMDatasetsTest::nullActiveNeverListed()
{
    Env e;
    e.provider(1, "Aktywny");
    e.provider(2, "Nieokreślony", "null");
    // Both tick states are tried, with a close and reopen to read the tick again. A row whose
    // SW_Active is NULL is left out either way.
    for (bool hidden : {false, true}) {
        e.main.showHidden = hidden;
        e.dm.SwCDS->close();
        e.dm.SwCDS->open();
        QCOMPARE(e.dm.SwCDS->recordCount(), 1);
        QVERIFY(!e.dm.SwCDS->locate("SW_Id", 2));
    }
}

void DMDatasetsTest::movesAndLocatesReloadNumbers()
{
    Env e;
    e.standardProviders();
    e.dm.SwCDS->open();
    e.main.log.clear();
    // Moving to Łukasik (id 3) reloads the list with his single unused number. Panel 2 is not
    // rewritten on a move.
    e.dm.SwCDS->next(); // Łukasik
    QCOMPARE(e.current(), QString("Łukasik"));
    QCOMPARE(e.dm.RecCDS->recordCount(), 1);
    QCOMPARE(e.dm.RecCDS->fieldByName("REC_SW_Id").asInteger(), 3);
    QCOMPARE(e.main.log, QStringList({"3:Rec.: 1", "paint"})); // panel 2 untouched

    // the incremental search: each keystroke that finds a row reloads, also the current row
    e.main.log.clear();
    const auto opts = dataset::LocateOption::CaseInsensitive | dataset::LocateOption::PartialKey;
    QVERIFY(e.dm.SwCDS->locate("SW_NazwaSkrocona", "ł", opts));
    QVERIFY(e.dm.SwCDS->locate("SW_NazwaSkrocona", "łu", opts));
    // "ł" and "łu" both land on Łukasik, who is already current, and each still reloads. "łux"
    // finds nothing and loads nothing, which gives 2 loads.
    QVERIFY(!e.dm.SwCDS->locate("SW_NazwaSkrocona", "łux", opts));
    QCOMPARE(e.main.loadsOfNumbers(), 2);
    // Zieliński has no numbers. The empty list leaves panel 3 blank, not "Rec.: 0".
    QVERIFY(e.dm.SwCDS->locate("SW_NazwaSkrocona", "ZIEL", opts));
    QCOMPARE(e.dm.RecCDS->recordCount(), 0);
    QCOMPARE(e.main.panels[3], QString());
}

void DMDatasetsTest::nextIdentifier_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("next");
    QTest::newRow("empty table") << QList<int>{} << 1;
    QTest::newRow("1 to 7") << QList<int>{1, 2, 3, 4, 5, 6, 7} << 8;
    QTest::newRow("41 with gaps") << QList<int>{3, 17, 41} << 42;
    QTest::newRow("largest below 1") << QList<int>{-5, 0} << 1;
    QTest::newRow("largest is 1") << QList<int>{-3, 1} << 2;
}

void DMDatasetsTest::nextIdentifier()
{
    QFETCH(QList<int>, ids);
    QFETCH(int, next);
    Env e;
    for (int id : ids)
        e.provider(id, QString("P%1").arg(id), id % 2 ? "true" : "false");
    QCOMPARE(e.dm.GetColumnBound("m_swiadczeniodawca", "SW_Id"), next);
    QCOMPARE(e.dm.GetColumnBound("m_recepty", "REC_Id"), 1);
}

void DMDatasetsTest::newProviderGetsIdentifierAndIsActive()
{
    Env e;
    e.standardProviders(); // hidden Kowalski has id 4 and counts too
    e.dm.SwCDS->open();
    e.dm.SwCDS->append();
    // append fills SW_Active with true and leaves SW_Id null. The id is assigned only at post: the
    // largest id 4 (hidden Kowalski) + 1 = 5.
    QCOMPARE(e.dm.SwCDS->fieldByName("SW_Active").value(), QVariant(true));
    QVERIFY(e.dm.SwCDS->fieldByName("SW_Id").isNull());
    QVERIFY(e.dm.SwCDS->fieldByName("SW_REGON").isNull());
    e.dm.SwCDS->fieldByName("SW_NazwaSkrocona").setValue("Nowak");
    // A single blank in SW_NFZ is stored as it is, not turned into NULL, as the concatenation
    // below shows.
    e.dm.SwCDS->fieldByName("SW_NFZ").setValue(" ");
    e.dm.SwCDS->post();
    QCOMPARE(e.dm.SwCDS->fieldByName("SW_Id").asInteger(), 5);
    QCOMPARE(e.column("select SW_NazwaSkrocona || '|' || SW_Active || '|' || SW_NFZ || '|' || "
                      "coalesce(SW_REGON, 'null') from m_swiadczeniodawca where SW_Id=5"),
             QVariantList{"Nowak|1| |null"});

    // the first provider of an empty table gets 1
    Env empty;
    empty.dm.SwCDS->open();
    empty.dm.SwCDS->append();
    empty.dm.SwCDS->post();
    QCOMPARE(empty.column("select SW_Id from m_swiadczeniodawca"), QVariantList{1});
}

void DMDatasetsTest::failingIdentifierLeavesProviderUnsaved()
{
    Env e;
    e.standardProviders();
    e.dm.SwCDS->open();
    e.dm.SwCDS->append();
    e.dm.SwCDS->fieldByName("SW_NazwaSkrocona").setValue("Nowak");
    // Renaming the table makes the identifier lookup at post fail. The exception leaves the row in
    // Insert state with no id, so after the rename back the same post succeeds and still takes 5.
    e.exec("alter table m_swiadczeniodawca rename to m_old");
    QVERIFY_THROWS_EXCEPTION(core::Error, e.dm.SwCDS->post());
    QCOMPARE(e.dm.SwCDS->state(), dataset::State::Insert);
    QVERIFY(e.dm.SwCDS->fieldByName("SW_Id").isNull());
    e.exec("alter table m_old rename to m_swiadczeniodawca");
    e.dm.SwCDS->post();
    QCOMPARE(e.dm.SwCDS->fieldByName("SW_Id").asInteger(), 5);
}

void DMDatasetsTest::editKeepsIdentifier()
{
    Env e;
    e.standardProviders();
    e.dm.SwCDS->open();
    QVERIFY(e.dm.SwCDS->locate("SW_Id", 3));
    // An edit posts without taking a new identifier and adds no row, so the count stays 4.
    e.dm.SwCDS->edit();
    e.dm.SwCDS->fieldByName("SW_NazwaSkrocona").setValue("Babacki");
    e.dm.SwCDS->fieldByName("SW_Active").setValue(false); // hiding goes the same way
    e.dm.SwCDS->post();
    QCOMPARE(e.dm.SwCDS->fieldByName("SW_Id").asInteger(), 3);
    QCOMPARE(e.column("select SW_NazwaSkrocona || '|' || SW_Active from m_swiadczeniodawca where SW_Id=3"),
             QVariantList{"Babacki|0"});
    QCOMPARE(e.column("select count(*) from m_swiadczeniodawca"), QVariantList{4});
}

void DMDatasetsTest::sortKeyWrittenThroughModifyStatement()
{
    Env e;
    e.standardProviders();
    e.dm.SwCDS->open();
    e.dm.RecCDS->disableControls();
    // Keys count down from 9. The list shows Adamski's two unused numbers, REC_Id 1 and 2, which
    // get 9 and 8.
    int key = 9;
    for (e.dm.RecCDS->first(); !e.dm.RecCDS->eof(); e.dm.RecCDS->next()) {
        e.dm.RecCDS->edit();
        e.dm.RecCDS->fieldByName("REC_Sort").setValue(key--);
        e.dm.RecCDS->post();
    }
    e.dm.RecCDS->enableControls();
    QCOMPARE(e.column("select REC_Sort from m_recepty where REC_SW_Id=2 and not REC_Closed order by REC_Id"),
             QVariantList({9, 8}));
    e.dm.RecCDS->close();
    e.dm.RecCDS->open(); // ordered by the sort key now
    // After reopening, the row with the lower key 8 (REC_Id 2) comes first.
    QCOMPARE(e.dm.RecCDS->fieldByName("REC_Id").asInteger(), 2);
}

void DMDatasetsTest::closeProviderPrescriptions_data()
{
    QTest::addColumn<bool>("showPrinted");
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<QString>("panel3");
    QTest::newRow("printed not shown: list empties") << false << 0 << "";
    QTest::newRow("printed shown: list keeps its rows") << true << 7 << "Rec.: 7";
}

void DMDatasetsTest::closeProviderPrescriptions()
{
    QFETCH(bool, showPrinted);
    QFETCH(int, rowsAfter);
    QFETCH(QString, panel3);
    Env e;
    e.standardProviders();
    e.main.showPrinted = showPrinted;
    e.dm.SwCDS->open();
    // Closes the current provider's numbers (Adamski, id 2). Without the printed tick the closed
    // rows drop out of the list; with it, all 7 stay and each now reads closed. Łukasik's unused
    // number is left alone.
    e.dm.CloseProviderPrescriptions(e.dm.SwCDS->fieldByName("SW_Id").asInteger());
    QCOMPARE(e.dm.RecCDS->recordCount(), rowsAfter);
    QCOMPARE(e.main.panels[3], panel3);
    for (e.dm.RecCDS->first(); !e.dm.RecCDS->eof(); e.dm.RecCDS->next())
        QVERIFY(e.dm.RecCDS->fieldByName("REC_Closed").asBoolean());
    QCOMPARE(e.column("select count(*) from m_recepty where REC_SW_Id=2 and not REC_Closed"), QVariantList{0});
    QCOMPARE(e.column("select count(*) from m_recepty where REC_SW_Id=3 and not REC_Closed"), QVariantList{1});
}

void DMDatasetsTest::closeMarksNumbersNotShown()
{
    Env e;
    e.standardProviders();
    e.dm.SwCDS->open(); // the list shows Adamski's numbers
    // Closing another provider's numbers (Łukasik, id 3) still reloads the list, which keeps
    // showing Adamski's 2.
    e.dm.CloseProviderPrescriptions(3);
    QCOMPARE(e.column("select count(*) from m_recepty where REC_SW_Id=3 and not REC_Closed"), QVariantList{0});
    QCOMPARE(e.dm.RecCDS->recordCount(), 2); // Adamski's, reloaded, untouched
    QCOMPARE(e.main.panels[3], QString("Rec.: 2"));
}

void DMDatasetsTest::identifierCodesFollowCurrentRow()
{
    Env e;
    e.provider(1, "Adamski");
    e.provider(2, "Bednarz");
    e.exec("update m_swiadczeniodawca set SW_REGON='123456789', SW_PrWyk='PWZ 123-45-67' where SW_Id=1");
    e.exec("update m_swiadczeniodawca set SW_REGON=null, SW_PrWyk='' where SW_Id=2");
    e.dm.SwCDS->open();
    // Both codes come from the current row. On the second row, with a NULL REGON and an empty
    // PrWyk, each gives "0".
    QCOMPARE(e.dm.GetRegonCode(), QString("21234567890001"));
    QCOMPARE(e.dm.GetPwzCode(), QString("3012345677"));
    e.dm.SwCDS->next();
    QCOMPARE(e.dm.GetRegonCode(), QString("0"));
    QCOMPARE(e.dm.GetPwzCode(), QString("0"));
}

QTEST_GUILESS_MAIN(DMDatasetsTest)
#include "tst_dm_datasets.moc"
