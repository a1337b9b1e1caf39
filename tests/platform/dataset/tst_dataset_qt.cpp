// The Qt adapters: grid model and grid, data-aware buttons, navigator and editors,
// on an in-memory fixture table.
#include "dataset/MemTable.h"
#include "dataset/qt/ActionGuard.h"
#include "dataset/qt/DBButton.h"
#include "dataset/qt/DBEdits.h"
#include "dataset/qt/DBGrid.h"
#include "dataset/qt/DBNavigator.h"

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace dataset;

namespace {

// Each test builds its own fixture, so no table state is shared between tests. The table has five
// columns. Row i gets Id i, Numer "N<i>" and Closed true for even i, and Logo and Opis stay NULL.
// The cursor is left on the first row.
struct Fixture {
    MemTable t{QStringLiteral("T")};
    DataSource src{&t};
    // Counts afterScroll calls. Tests set it to 0 just before the step whose scrolls they measure.
    int scrolls = 0;

    explicit Fixture(int rows = 3)
    {
        t.fieldDefs().add("Id", FieldType::Integer);
        // The size of 30 is what DBLineEdit is expected to report as its maxLength in
        // lineEditWritesTypedText.
        t.fieldDefs().add("Numer", FieldType::String, 30);
        t.fieldDefs().add("Closed", FieldType::Boolean);
        t.fieldDefs().add("Logo", FieldType::Blob);
        t.fieldDefs().add("Opis", FieldType::Memo);
        t.open();
        for (int i = 1; i <= rows; ++i) {
            t.append();
            t.fieldByName("Id").setValue(i);
            t.fieldByName("Numer").setValue(QString("N%1").arg(i));
            // Even Ids are Closed. So row 1 (Id 2) shows Checked and row 0 (Id 1) shows Unchecked
            // in modelShowsRowsAndTicks.
            t.fieldByName("Closed").setValue(i % 2 == 0);
            t.post();
        }
        t.first();
        // The hook is installed only after filling and the final first(), so the fixture's own
        // moves are not counted in scrolls.
        t.afterScroll = [this](DataSet &) { ++scrolls; };
    }
};

} // namespace

class DataSetQtTest : public QObject {
    Q_OBJECT
private slots:
    void modelShowsRowsAndTicks();
    void gridAndDataSetFollowEachOther();
    void buttonEnabledRules_data();
    void buttonEnabledRules();
    void buttonReportsOnlyRealChanges_data();
    void buttonReportsOnlyRealChanges();
    void postButtonClosesDialogThenPosts();
    void navigator();
    void lineEditWritesTypedText();
    void comboShowsStoredValues();
    void richEditAndImageWriteOnPost();
    void imageClearedAfterLoadIsNotPosted_data();
    void imageClearedAfterLoadIsNotPosted();
};

void DataSetQtTest::modelShowsRowsAndTicks()
{
    Fixture f;
    DataSetTableModel m;
    // Columns are listed by field name with a header text. The Boolean column also gets an
    // alignment and is expected to render as a check state rather than text.
    m.setColumns({{"Numer", "Numer recepty"}, {"Closed", "Wydrukowana", Qt::AlignCenter}});
    m.setDataSource(&f.src);
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QString("Numer recepty"));
    QCOMPARE(m.data(m.index(1, 0)).toString(), QString("N2"));
    QVERIFY(!m.data(m.index(1, 1)).isValid()); // a tick, no text
    QCOMPARE(m.data(m.index(1, 1), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(m.data(m.index(0, 1), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(m.data(m.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::Alignment(Qt::AlignCenter));

    // The appended row is unposted, yet the model already counts it (4 rows) and shows its value
    // at row 3. cancel drops it back to 3 rows, and closing the table leaves 0.
    f.t.append();
    QCOMPARE(m.rowCount(), 4); // live
    f.t.fieldByName("Numer").setValue("N9");
    QCOMPARE(m.data(m.index(3, 0)).toString(), QString("N9"));
    f.t.cancel();
    QCOMPARE(m.rowCount(), 3);
    f.t.close();
    QCOMPARE(m.rowCount(), 0);
}

void DataSetQtTest::gridAndDataSetFollowEachOther()
{
    // With 50 rows, the last row lies well outside a 120-pixel-tall viewport, so the visibility
    // check after last() needs a real scroll.
    Fixture f(50);
    DBGrid grid;
    grid.setDataSource(&f.src);
    grid.resize(300, 120);
    grid.show();
    QCOMPARE(grid.currentIndex().row(), 0);

    // Dataset to grid: moving the table moves the grid's current row to match. The last of 50 rows
    // is row 49, since rows count from 0.
    f.t.last();
    QCOMPARE(grid.currentIndex().row(), 49);
    QVERIFY(grid.visualRect(grid.currentIndex()).intersects(grid.viewport()->rect())); // scrolled into view

    f.scrolls = 0;
    // Grid to dataset: setting the index moves the table to recNo 5 and fires afterScroll exactly
    // once.
    grid.setCurrentIndex(grid.model()->index(5, 0)); // as a click does
    QCOMPARE(f.t.recNo(), 5);
    QCOMPARE(f.scrolls, 1);
    // Id 20 sits on row 19 because Ids start at 1 while rows start at 0.
    QVERIFY(f.t.locate("Id", 20));
    QCOMPARE(grid.currentIndex().row(), 19);
}

void DataSetQtTest::buttonEnabledRules_data()
{
    QTest::addColumn<int>("reasons");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("enabled");
    // The reasons are OR-ed flags. The first set disables on read-only or editing, the second adds
    // Empty, and the third disables only when not editing. The closed row expects a disabled
    // button although no flag here names a closed table.
    const int newRules = int(DisableReason::ReadOnly | DisableReason::Editing);
    const int modifyRules = newRules | int(DisableReason::Empty);
    const int okRules = int(DisableReason::NotEditing);
    QTest::newRow("Nowy, browse") << newRules << "browse" << true;
    QTest::newRow("Nowy, empty") << newRules << "empty" << true;
    QTest::newRow("Nowy, editing") << newRules << "edit" << false;
    QTest::newRow("Nowy, closed") << newRules << "closed" << false;
    QTest::newRow("Modyfikuj, browse") << modifyRules << "browse" << true;
    QTest::newRow("Modyfikuj, empty") << modifyRules << "empty" << false;
    QTest::newRow("Modyfikuj, inserting") << modifyRules << "insert" << false;
    QTest::newRow("Ok, editing") << okRules << "edit" << true;
    QTest::newRow("Ok, inserting") << okRules << "insert" << true;
    QTest::newRow("Ok, browse") << okRules << "browse" << false;
}

void DataSetQtTest::buttonEnabledRules()
{
    QFETCH(int, reasons);
    QFETCH(QString, situation);
    QFETCH(bool, enabled);
    // The "empty" case uses a fixture with zero rows. The others use two rows, so edit() has a
    // record to work on.
    Fixture f(situation == "empty" ? 0 : 2);
    DBButton b("x");
    b.setDataSource(&f.src);
    // The flags travel through the data table as an int and are rebuilt with fromInt.
    b.setDisableReasons(DisableReasons::fromInt(reasons));
    if (situation == "edit")
        f.t.edit();
    else if (situation == "insert")
        f.t.append();
    else if (situation == "closed")
        f.t.close();
    // The state is read straight after the dataset change, with no event loop run, so the button
    // is expected to update at once.
    QCOMPARE(b.isEnabled(), enabled);
}

void DataSetQtTest::buttonReportsOnlyRealChanges_data()
{
    QTest::addColumn<bool>("ownButton"); // a DBButton, or any widget under a DataAwareEnabler
    QTest::newRow("DBButton") << true;
    QTest::newRow("enabler on a plain button") << false;
}

void DataSetQtTest::buttonReportsOnlyRealChanges()
{
    QFETCH(bool, ownButton);
    // One row, so remove() empties the table; that is the third expected transition.
    Fixture f(1);
    DBButton b("Modyfikuj");
    QPushButton plain("Modyfikuj");
    DataAwareEnabler enabler(&plain);
    const auto reasons = DisableReason::ReadOnly | DisableReason::Editing | DisableReason::Empty;
    if (ownButton) {
        b.setDataSource(&f.src);
        b.setDisableReasons(reasons);
    } else {
        enabler.setDataSource(&f.src);
        enabler.setReasons(reasons);
    }
    QVERIFY(ownButton ? b.isEnabled() : plain.isEnabled());
    // The spy is attached only after the initial enabled state is confirmed, so setting the source
    // and reasons is not counted.
    QSignalSpy spy = ownButton ? QSignalSpy(&b, &DBButton::enabledChanged)
                               : QSignalSpy(&enabler, &DataAwareEnabler::enabledChanged);
    // On a one-row table, next() and then first() still move the cursor, but the enabled state
    // stays true.
    f.t.next();
    f.t.first(); // no change of the state: no signal
    QCOMPARE(spy.count(), 0);
    f.t.edit();
    f.t.fieldByName("Numer").setValue("A");
    f.t.post();
    f.t.remove();
    QCOMPARE(spy.count(), 3); // off (edit), on (post), off (empty)
    QCOMPARE(spy.at(2).at(0).toBool(), false);
}

void DataSetQtTest::postButtonClosesDialogThenPosts()
{
    Fixture f;
    QDialog dlg;
    auto *ok = new DBButton("Ok", &dlg);
    ok->setDataSource(&f.src);
    ok->setDisableReasons(DisableReason::NotEditing);
    ok->setAction(DBButton::Action::Post);
    ok->setModalResult(QDialog::Accepted);
    // Making beforePost throw makes the first click's post fail.
    f.t.beforePost = [](DataSet &) { throw core::Error("błąd zapisu"); };
    f.t.edit();
    f.t.fieldByName("Numer").setValue("X");
    QString reported;
    // Exceptions raised by the button's action are handed to this reporter. The cast to
    // core::Error matches the type thrown by beforePost above.
    setErrorReporter([&](const std::exception &e) { reported = static_cast<const core::Error &>(e).message(); });
    ok->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted)); // the result is set before the post
    QCOMPARE(reported, QString("błąd zapisu"));
    // The failed post leaves the row in Edit. Once the hook is removed, a second click posts and
    // returns the table to Browse.
    QCOMPARE(f.t.state(), State::Edit);
    f.t.beforePost = nullptr;
    ok->click();
    QCOMPARE(f.t.state(), State::Browse);
    // Uninstalls the reporter so the lambda that captures the local string does not outlive this
    // test.
    setErrorReporter(nullptr);
}

void DataSetQtTest::navigator()
{
    Fixture f(3);
    DBNavigator nav;
    nav.setDataSource(&f.src);
    QSignalSpy search(&nav, &DBNavigator::searchClicked);
    // On the first record First is disabled. After Last (recNo 2 of three rows), Next is disabled.
    QVERIFY(!nav.button(DBNavigator::First)->isEnabled());
    nav.click(DBNavigator::Last);
    QCOMPARE(f.t.recNo(), 2);
    QVERIFY(!nav.button(DBNavigator::Next)->isEnabled());
    // The bookmark is set on row 2. First then Next lands on row 1, and GotoBookmark returns to
    // row 2.
    nav.click(DBNavigator::SetBookmark);
    nav.click(DBNavigator::First);
    nav.click(DBNavigator::Next);
    QCOMPARE(f.t.recNo(), 1);
    nav.click(DBNavigator::GotoBookmark);
    QCOMPARE(f.t.recNo(), 2);
    // Search does not move the table; it only emits searchClicked.
    nav.click(DBNavigator::Search);
    QCOMPARE(search.count(), 1);
    f.scrolls = 0;
    // Refresh keeps the current record (still 2) and fires afterScroll once.
    nav.click(DBNavigator::Refresh);
    QCOMPARE(f.t.recNo(), 2);
    QCOMPARE(f.scrolls, 1);
    // Hints are split at '|' and applied in button order, First then Previous. The part before '|'
    // becomes the tooltip, so "Pierwszy|opis" gives "Pierwszy".
    nav.setHints({"Pierwszy|opis", "Poprzedni|"});
    QCOMPARE(nav.button(DBNavigator::First)->toolTip(), QString("Pierwszy"));
}

void DataSetQtTest::lineEditWritesTypedText()
{
    Fixture f;
    DBLineEdit e;
    e.bind(&f.src, "Numer");
    QCOMPARE(e.text(), QString("N1"));
    // The maximum length comes from the field size of 30 given in the fixture.
    QCOMPARE(e.maxLength(), 30);
    f.t.next();
    QCOMPARE(e.text(), QString("N2"));
    // Only digits are accepted, and the explicit limit of 3 replaces 30. Typing "1a2b34" drops the
    // letters, and the 4 is cut by the limit, leaving "123".
    e.setValidChars("0123456789");
    e.setExplicitMaxLength(3);
    e.clear();
    QTest::keyClicks(&e, "1a2b34");
    QCOMPARE(e.text(), QString("123"));
    QCOMPARE(f.t.state(), State::Edit); // typing put the row into edit state
    QCOMPARE(f.t.fieldByName("Numer").asString(), QString("123"));
    // Three backspaces empty the text, and the field is expected to hold NULL rather than an empty
    // string.
    QTest::keyClick(&e, Qt::Key_Backspace);
    QTest::keyClick(&e, Qt::Key_Backspace);
    QTest::keyClick(&e, Qt::Key_Backspace);
    QVERIFY(f.t.fieldByName("Numer").isNull()); // empty text stores NULL
    // cancel restores the row, and the editor re-reads "N2" from it.
    f.t.cancel();
    QCOMPARE(e.text(), QString("N2"));
}

void DataSetQtTest::comboShowsStoredValues()
{
    Fixture f;
    DBComboBox c;
    // Each item pairs display text with a stored value. A matching stored value shows its item
    // text, any other value shows as itself, and NULL shows as empty.
    c.addValueItem("bez kodu NFZ", " ");
    c.addValueItem("07 - Mazowiecki", "07");
    c.bind(&f.src, "Numer");
    QCOMPARE(c.currentText(), QString("N1")); // a value of no item shows as itself
    f.t.edit();
    f.t.fieldByName("Numer").setValue("07");
    QCOMPARE(c.currentText(), QString("07 - Mazowiecki"));
    f.t.fieldByName("Numer").clear();
    QCOMPARE(c.currentText(), QString());
    // The write to the field is driven by activated, emitted here by hand as a user pick would
    // emit it. It stores the item's value " ".
    c.setCurrentIndex(0);
    emit c.activated(0); // a pick
    QCOMPARE(f.t.fieldByName("Numer").value(), QVariant(QString(" ")));
}

void DataSetQtTest::richEditAndImageWriteOnPost()
{
    Fixture f;
    DBRichEdit rich;
    // The rich edit is bound to the Memo column and the image view to the Blob column. Both start
    // NULL on row 0.
    rich.bind(&f.src, "Opis");
    DBImageView view;
    view.bind(&f.src, "Logo");

    QTemporaryDir dir;
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString png = dir.filePath("logo.png");
    QVERIFY(img.save(png));

    // Setting the text puts the row into Edit, but the field stays NULL until post(), as the check
    // below shows for Opis.
    rich.setPlainText("Przychodnia");
    QCOMPARE(f.t.state(), State::Edit);
    view.loadFromFile(png);
    QVERIFY(f.t.fieldByName("Opis").isNull()); // nothing written before the post
    f.t.post();
    QCOMPARE(f.t.fieldByName("Opis").asString(), QString("Przychodnia"));
    const QByteArray bytes = f.t.fieldByName("Logo").asBytes();
    QVERIFY(bytes.startsWith("BM")); // stored as a BMP image
    // The 8x4 picture survives the round trip through the stored bytes.
    QCOMPARE(QImage::fromData(bytes).size(), QSize(8, 4));

    // A missing file throws core::Error. Moving to row 1, whose Logo and Opis are NULL, then
    // leaves both editors empty.
    QVERIFY_THROWS_EXCEPTION(core::Error, view.loadFromFile(dir.filePath("none.png")));
    f.t.next();
    QVERIFY(view.image().isNull());
    QCOMPARE(rich.toPlainText(), QString());
}

// A row without a picture: a picture loaded and then the column set to NULL (which it already
// was when the row was read) leaves no picture, in the view or in the posted row.
void DataSetQtTest::imageClearedAfterLoadIsNotPosted_data()
{
    // true: loading a picture starts editing by itself. false: the picture is loaded while
    // browsing and edit() is called afterwards.
    QTest::addColumn<bool>("autoEdit");
    QTest::newRow("loading starts editing") << true;
    QTest::newRow("loaded while browsing, edited later") << false;
}

void DataSetQtTest::imageClearedAfterLoadIsNotPosted()
{
    QFETCH(bool, autoEdit);
    Fixture f;
    f.src.setAutoEdit(autoEdit);
    DBImageView view;
    view.bind(&f.src, "Logo");
    QTemporaryDir dir;
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    const QString png = dir.filePath("logo.png");
    QVERIFY(img.save(png));

    view.loadFromFile(png);
    QVERIFY(!view.image().isNull());
    // Logo was already NULL when the row was read, so clear() changes no stored value. The view is
    // still expected to drop the loaded picture and its modified flag, so post() writes no
    // picture.
    f.t.edit();
    f.t.fieldByName("Logo").clear();
    QVERIFY(view.image().isNull());
    QVERIFY(!view.pictureModified());
    f.t.post();
    QVERIFY(f.t.fieldByName("Logo").isNull());
    QVERIFY(view.image().isNull());
}

QTEST_MAIN(DataSetQtTest)
#include "tst_dataset_qt.moc"
