// The dataset layer's own behaviour, on an in-memory fixture table of providers.
#include "dataset/DataSource.h"
#include "dataset/MemTable.h"

#include <QSignalSpy>
#include <QTest>

using namespace dataset;

namespace {

// Four providers in list order, with a log of the events the table fires.
struct Fixture {
    MemTable t{QStringLiteral("T")};
    QStringList log;

    // Rows are added and the table is closed before any handler is set, so the log starts empty
    // and each test sees only the events of its own calls. The in-memory table keeps the four rows
    // across the close.
    explicit Fixture(bool withRows = true)
    {
        t.fieldDefs().add("Id", FieldType::Integer);
        t.fieldDefs().add("Name", FieldType::String, 30);
        t.fieldDefs().add("Active", FieldType::Boolean);
        t.open();
        if (withRows) {
            // The names mix Polish capitals and small letters, so case-insensitive locate has to
            // match Ł with ł. List order, not name order, decides which row is found first.
            const QList<std::tuple<int, QString, bool>> rows = {
                {1, "Alfa", true}, {2, "Łódzki Szpital", true}, {3, "łódka", false}, {4, "Żabka", true}};
            for (const auto &[id, name, active] : rows) {
                t.append();
                t.fieldByName("Id").setValue(id);
                t.fieldByName("Name").setValue(name);
                t.fieldByName("Active").setValue(active);
                t.post();
            }
        }
        t.close();
        // The handlers capture this, so a copied or moved Fixture would still log into the first
        // one's list.
        t.beforeOpen = [this](DataSet &) { log << "beforeOpen"; };
        t.afterOpen = [this](DataSet &d) { log << QString("afterOpen:%1").arg(d.recordCount()); };
        t.afterScroll = [this](DataSet &d) { log << QString("scroll:%1").arg(d.fieldByName("Id").asInteger()); };
        t.onNewRecord = [this](DataSet &) { log << "new"; };
        t.beforePost = [this](DataSet &d) { log << (d.state() == State::Insert ? "post:insert" : "post:edit"); };
    }
    // The Id of the current row; 0 when it is null, as on an empty table.
    int id() const { return t.fieldByName("Id").asInteger(); }
};

} // namespace

class DataSetTest : public QObject {
    Q_OBJECT
private slots:
    void openFiresEventsInOrder();
    void emptyOpenFiresNoScroll();
    void navigationAndEof();
    void locate_data();
    void locate();
    void locateFindingCurrentRowFiresScroll();
    void appendPostAndCancel();
    void editKeepsOldValueUntilPost();
    void failingPostKeepsState();
    void fieldRules();
    void movingPostsOrCancelsPendingRow();
    void bookmarks();
    void disableControlsSilencesSources();
    void memTableClearAndRedefine();
    void closedDataSetRaises();
};

void DataSetTest::openFiresEventsInOrder()
{
    Fixture f;
    f.t.open();
    // afterOpen sees all four rows, then one scroll reaches the first row.
    QCOMPARE(f.log, QStringList({"beforeOpen", "afterOpen:4", "scroll:1"}));
    QCOMPARE(f.t.state(), State::Browse);
    QVERIFY(f.t.bof());
    QVERIFY(!f.t.eof());
    f.t.open(); // already open: nothing
    QCOMPARE(f.log.size(), 3);
}

void DataSetTest::emptyOpenFiresNoScroll()
{
    Fixture f(false);
    f.t.open();
    // With no rows there is no current row, so no scroll fires, and first and next below add
    // nothing to the log.
    QCOMPARE(f.log, QStringList({"beforeOpen", "afterOpen:0"}));
    QVERIFY(f.t.isEmpty());
    QVERIFY(f.t.bof() && f.t.eof());
    QVERIFY(f.t.fieldByName("Id").isNull());
    // A null integer reads as 0.
    QCOMPARE(f.t.fieldByName("Id").asInteger(), 0);
    f.t.first();
    f.t.next();
    QCOMPARE(f.log.size(), 2);
}

void DataSetTest::navigationAndEof()
{
    Fixture f;
    f.t.open();
    f.log.clear();
    QList<int> seen;
    for (f.t.first(); !f.t.eof(); f.t.next())
        seen << f.id();
    QCOMPARE(seen, QList<int>({1, 2, 3, 4}));
    // next at the last row sets eof and fires nothing more
    QCOMPARE(f.log, QStringList({"scroll:1", "scroll:2", "scroll:3", "scroll:4"}));
    // After next runs past the end, the current row stays the last one.
    QCOMPARE(f.id(), 4);
    f.log.clear();
    // prior from eof moves to row 3 and clears eof.
    f.t.prior();
    QCOMPARE(f.id(), 3);
    QVERIFY(!f.t.eof());
    f.t.first();
    // prior on the first row sets bof, keeps the row and fires nothing.
    f.t.prior();
    QVERIFY(f.t.bof());
    QCOMPARE(f.id(), 1);
    // last fires a scroll and sets eof at once, unlike next, which sets eof only when it runs past
    // the last row.
    f.t.last();
    QVERIFY(f.t.eof());
    QCOMPARE(f.log, QStringList({"scroll:3", "scroll:1", "scroll:4"}));
    // moveTo takes a zero-based index: 1 is the second row, Id 2.
    f.t.moveTo(1);
    QCOMPARE(f.id(), 2);
    f.t.moveTo(1); // same row: no event
    QCOMPARE(f.log.size(), 4);
}

void DataSetTest::locate_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("key");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("foundId"); // 0: not found

    // The options column holds the flags as an int, and locate turns them back with
    // LocateOptions::fromInt.
    const int ci = int(LocateOption::CaseInsensitive);
    const int pk = int(LocateOption::PartialKey);
    // Rows are searched in list order. Ignoring case, "łód" matches Łódzki Szpital (Id 2) before
    // łódka, while "ŁÓDK" matches only łódka. Case-sensitive "łód" skips the capital Ł and finds
    // Id 3.
    QTest::newRow("partial, case-insensitive Polish") << "Name" << QVariant("łód") << (ci | pk) << 2;
    QTest::newRow("partial, case-insensitive upper key") << "Name" << QVariant("ŁÓDK") << (ci | pk) << 3;
    QTest::newRow("partial, case-sensitive") << "Name" << QVariant("łód") << pk << 3;
    QTest::newRow("exact needs the whole value") << "Name" << QVariant("Alf") << 0 << 0;
    QTest::newRow("exact whole value") << "Name" << QVariant("Alfa") << 0 << 1;
    QTest::newRow("exact is case-sensitive") << "Name" << QVariant("alfa") << 0 << 0;
    QTest::newRow("case-insensitive whole value") << "Name" << QVariant("żABKA") << ci << 4;
    QTest::newRow("integer exact") << "Id" << QVariant(3) << 0 << 3;
    // A text key for an integer field is converted before the comparison.
    QTest::newRow("integer from text") << "Id" << QVariant("4") << 0 << 4;
    QTest::newRow("integer missing") << "Id" << QVariant(9) << 0 << 0;
    QTest::newRow("boolean") << "Active" << QVariant(false) << 0 << 3;
    QTest::newRow("no match") << "Name" << QVariant("Zz") << (ci | pk) << 0;
}

void DataSetTest::locate()
{
    QFETCH(QString, field);
    QFETCH(QVariant, key);
    QFETCH(int, options);
    QFETCH(int, foundId);
    Fixture f;
    f.t.open();
    f.t.last(); // stands on 4
    f.log.clear();
    // When nothing is found, row 4 stays current and nothing fires. When a row is found, one
    // scroll fires, even when it is Id 4, the row already current.
    const bool found = f.t.locate(field, key, LocateOptions::fromInt(options));
    QCOMPARE(found, foundId != 0);
    QCOMPARE(f.id(), found ? foundId : 4);
    QCOMPARE(f.log, found ? QStringList{QString("scroll:%1").arg(foundId)} : QStringList{});
}

void DataSetTest::locateFindingCurrentRowFiresScroll()
{
    Fixture f;
    f.t.open();
    f.log.clear();
    // "al" finds Alfa, the current row, and still fires a scroll; locating Id 1 again fires
    // another.
    QVERIFY(f.t.locate("Name", "al", LocateOption::CaseInsensitive | LocateOption::PartialKey));
    QVERIFY(f.t.locate("Id", 1));
    QCOMPARE(f.log, QStringList({"scroll:1", "scroll:1"}));
    // An unknown field name throws instead of returning false.
    QVERIFY_THROWS_EXCEPTION(DataSetError, f.t.locate("Nope", 1));
}

void DataSetTest::appendPostAndCancel()
{
    Fixture f;
    f.t.open();
    f.t.moveTo(1);
    f.log.clear();
    // append puts the new row after the last one, whatever row is current: that gives five rows,
    // recNo 4 (zero-based) and all fields null. It fires onNewRecord but no scroll.
    f.t.append();
    QCOMPARE(f.t.state(), State::Insert);
    QCOMPARE(f.t.recordCount(), 5);
    QCOMPARE(f.t.recNo(), 4);
    QVERIFY(f.t.fieldByName("Name").isNull());
    f.t.fieldByName("Id").setValue(5);
    f.t.post();
    QCOMPARE(f.t.state(), State::Browse);
    QCOMPARE(f.log, QStringList({"new", "post:insert"}));
    QCOMPARE(f.id(), 5);

    f.t.append();
    f.t.fieldByName("Id").setValue(6);
    // cancel drops the new row and returns to the row that was current before append, Id 5.
    f.t.cancel();
    QCOMPARE(f.t.recordCount(), 5);
    QCOMPARE(f.id(), 5); // back on the row that was current
    f.t.close();
    f.t.open();
    QCOMPARE(f.t.recordCount(), 5); // the in-memory table keeps posted rows
}

void DataSetTest::editKeepsOldValueUntilPost()
{
    Fixture f;
    f.t.open();
    f.t.edit();
    Field &name = f.t.fieldByName("Name");
    name.setValue("Beta");
    QCOMPARE(name.asString(), QString("Beta"));
    // oldValue keeps the value as read until post, and cancel puts it back.
    QCOMPARE(name.oldValue().toString(), QString("Alfa"));
    QVERIFY(f.t.modified());
    f.t.cancel();
    QCOMPARE(name.asString(), QString("Alfa"));
    f.t.edit();
    name.setValue("Beta");
    f.t.post();
    QCOMPARE(name.asString(), QString("Beta"));
    QCOMPARE(f.log.last(), QString("post:edit"));
    // a longer and then a shorter value leave the other rows' texts alone
    for (const QString &v : {QString("Betonowy most"), QString("B")}) {
        f.t.edit();
        name.setValue(v);
        f.t.post();
        QCOMPARE(name.asString(), v);
        // Row index 1 is Id 2, whose name must stay the same while the edited row's text grows to
        // 13 letters and then shrinks to 1.
        QCOMPARE(f.t.valueAt(1, name.index()).toString(), QString("Łódzki Szpital"));
    }
}

void DataSetTest::failingPostKeepsState()
{
    Fixture f;
    f.t.open();
    // The throwing handler stops post before the row is stored.
    f.t.beforePost = [](DataSet &) { throw core::Error("odmowa"); };
    f.t.append();
    f.t.fieldByName("Id").setValue(9);
    QVERIFY_THROWS_EXCEPTION(core::Error, f.t.post());
    QCOMPARE(f.t.state(), State::Insert);
    QCOMPARE(f.t.fieldByName("Id").asInteger(), 9);
    f.t.close(); // drops the pending row
    f.t.beforePost = nullptr;
    f.t.open();
    QCOMPARE(f.t.recordCount(), 4);
}

void DataSetTest::fieldRules()
{
    MemTable t;
    t.fieldDefs().add("Początkowy", FieldType::String, 30);
    // The fourth argument, true, makes the field required, so post refuses the row while it is
    // null. Size 0 is given for an integer.
    t.fieldDefs().add("Ilość", FieldType::Integer, 0, true);
    t.open();
    Field &start = t.fieldByName("początkowy"); // names match regardless of letter case
    // The reference taken in browse state is still used after append below.
    QVERIFY_THROWS_EXCEPTION(DataSetError, start.setValue("x")); // browse state
    t.append();
    // 40 letters go in and 30 remain.
    start.setValue(QString(40, u'1'));
    QCOMPARE(start.asString(), QString(30, u'1')); // cut to the field's size
    QVERIFY_THROWS_EXCEPTION(DataSetError, t.post()); // required field empty
    QCOMPARE(t.state(), State::Insert);
    QVERIFY_THROWS_EXCEPTION(core::ConvertError, t.fieldByName("Ilość").setValue("dużo"));
    // The spaces around the digits are dropped in the conversion to an integer.
    t.fieldByName("Ilość").setValue(" 12 ");
    QCOMPARE(t.fieldByName("Ilość").value(), QVariant(12));
    // An invalid QVariant makes the field null again, so the post still needs the setAsInteger
    // below.
    t.fieldByName("Ilość").setValue(QVariant());
    QVERIFY(t.fieldByName("Ilość").isNull());
    t.fieldByName("Ilość").setAsInteger(3);
    t.post();
    QCOMPARE(t.fieldByName("Ilość").asString(), QString("3"));
}

void DataSetTest::movingPostsOrCancelsPendingRow()
{
    Fixture f;
    f.t.open();
    f.t.edit();
    f.t.fieldByName("Name").setValue("Nowa");
    f.t.next(); // modified: posted
    f.t.first();
    QCOMPARE(f.t.fieldByName("Name").asString(), QString("Nowa"));
    f.t.append(); // untouched new row: dropped by the move
    f.t.first();
    // Four rows: the edit was posted in place and the untouched appended row is gone.
    QCOMPARE(f.t.recordCount(), 4);
    QCOMPARE(f.t.state(), State::Browse);
}

void DataSetTest::bookmarks()
{
    Fixture f;
    f.t.open();
    f.t.moveTo(2);
    const Bookmark b = f.t.bookmark();
    f.t.first();
    f.log.clear();
    // A bookmark names a row, not a position.
    f.t.gotoBookmark(b);
    QCOMPARE(f.id(), 3);
    QCOMPARE(f.log, QStringList({"scroll:3"}));
    f.t.first();
    // Removing row Id 1 moves Id 3 to index 1, and the bookmark still finds it.
    f.t.remove(); // rows after it move up; the bookmark still names row 3
    f.t.gotoBookmark(b);
    QCOMPARE(f.id(), 3);
    f.t.remove();
    // Removing the bookmarked row itself makes the bookmark invalid, and going to it throws.
    QVERIFY(!f.t.bookmarkValid(b));
    QVERIFY_THROWS_EXCEPTION(DataSetError, f.t.gotoBookmark(b));
}

void DataSetTest::disableControlsSilencesSources()
{
    Fixture f;
    DataSource src(&f.t);
    QSignalSpy changed(&src, &DataSource::dataSetChanged);
    QSignalSpy scrolled(&src, &DataSource::scrolled);
    // The calls are counted, so two disables need two enableControls before the sources hear
    // anything again.
    f.t.disableControls();
    f.t.disableControls();
    f.t.open();
    f.t.next();
    // The first enable leaves one disable in force, so nothing is emitted yet.
    f.t.enableControls();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(scrolled.count(), 0);
    QCOMPARE(f.log.last(), QString("scroll:2")); // the dataset's own events still fire
    f.t.enableControls();
    // The last enable sends one dataSetChanged and one scrolled for everything missed, not one for
    // each call.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(scrolled.count(), 1);
    f.t.next();
    QCOMPARE(scrolled.count(), 2);
}

void DataSetTest::memTableClearAndRedefine()
{
    Fixture f;
    f.t.open();
    f.t.append();
    f.t.fieldByName("Id").setValue(7);
    f.t.clear(); // cancels the pending insert and deletes every row
    QVERIFY(f.t.active());
    QCOMPARE(f.t.state(), State::Browse);
    QCOMPARE(f.t.recordCount(), 0);

    f.t.close();
    // A closed dataset refuses field reads with DataSetError.
    QVERIFY_THROWS_EXCEPTION(DataSetError, f.t.fieldByName("Id").value());
    // clearFields drops the fields built from the old definitions and fieldDefs().clear() drops
    // the definitions, so the next open has only Końcowy and findField on Id returns null.
    f.t.clearFields();
    f.t.fieldDefs().clear();
    f.t.fieldDefs().add("Końcowy", FieldType::String, 30);
    f.t.open();
    QCOMPARE(f.t.fieldCount(), 1);
    QVERIFY(!f.t.findField("Id"));
}

void DataSetTest::closedDataSetRaises()
{
    Fixture f;
    // Fixture left the table closed, so moving and appending throw. recordCount and eof still
    // answer 0 and true without throwing, although the table holds four rows.
    QVERIFY_THROWS_EXCEPTION(DataSetError, f.t.next());
    QVERIFY_THROWS_EXCEPTION(DataSetError, f.t.append());
    QCOMPARE(f.t.recordCount(), 0);
    QVERIFY(f.t.eof());
}

QTEST_GUILESS_MAIN(DataSetTest)
#include "tst_dataset.moc"
