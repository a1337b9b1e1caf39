// "Z pliku" of the pool editor: the chosen XML pool file's ranges in the chooser, and the
// chosen range's numbers in the editor's edits, where they are validated and counted.
#include "FileDialogDriver.h"
#include "PoolFixture.h"

#include "ui/ErrorReport.h"

#include "dataset/MemTable.h"
#include "dataset/qt/DBGrid.h"
#include "ui/XMLFormUnit.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Four 22-character numbers. kA to kB is the first range in twoRanges and kC to kD the second, so
// a test can tell which range reached the edits.
const QString kA = QStringLiteral("0107123456789000009899");
const QString kB = QStringLiteral("0107123456789000010291");
const QString kC = QStringLiteral("0107123456789000020094");
const QString kD = QStringLiteral("0107123456789000029990");

// Runs `act` on the chooser once it is shown; records whether it was.
class ChooserDriver : public QObject {
public:
    // The first poll is queued rather than called directly. It then runs from the event loop,
    // including the loop the chooser runs while the click that opened it has not yet returned.
    explicit ChooserDriver(std::function<void(TXMLForm &)> act) : act_(std::move(act))
    {
        QTimer::singleShot(0, this, [this] { poll(); });
    }
    // shown becomes true only once the chooser was found visible. rowWhenShown and insertEnabled
    // are taken before act runs, so act's own key presses and clicks do not change them.
    bool shown = false;
    int rowWhenShown = -1;
    bool insertEnabled = false;

private:
    // Retries every 5 ms for up to 200 tries, roughly a second. It then stops with shown still
    // false, which tests expecting no chooser rely on.
    void poll()
    {
        // XMLForm is checked for null, since no chooser may exist yet when the poll runs.
        if (!XMLForm || !XMLForm->isVisible()) {
            if (++tries_ < 200)
                QTimer::singleShot(5, this, [this] { poll(); });
            return;
        }
        shown = true;
        rowWhenShown = XMLForm->DBAdvGrid1->currentIndex().row();
        insertEnabled = XMLForm->DBAdvGlowButton1->isEnabled();
        // act runs while the chooser is up. Whatever closes the chooser there also lets the test's
        // click call return.
        act_(*XMLForm);
    }
    std::function<void(TXMLForm &)> act_;
    int tries_ = 0;
};

// Replaces the pool editor's file dialog with a function that records the title, filter and
// extension it is asked for and returns chosen. The destructor passes an empty function, which
// brings the real dialog back.
class ImportFixture : public PoolFixture {
public:
    ImportFixture()
    {
        TPulaReceptForm::setFileChooserForTesting([this](const QString &title, const QString &filter, const QString &ext) {
            asked << title << filter << ext;
            return chosen;
        });
    }
    ~ImportFixture() { TPulaReceptForm::setFileChooserForTesting({}); }

    // Always writes pula.xml in the temporary folder, replacing any earlier content, and points
    // chosen at it.
    void writeFile(const QByteArray &xml)
    {
        chosen = dir.filePath(QStringLiteral("pula.xml"));
        QFile f(chosen);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(xml);
    }

    QTemporaryDir dir;
    // An empty chosen makes the fake dialog answer like a cancelled one, as
    // cancelledChoiceChangesNothing uses.
    QString chosen;
    QStringList asked;
};

// Two bloczki elements: kA..kB with count 5, and kC..kD with count 100. The second range's values
// are padded with a space, a tab character reference and a newline, to exercise trimming.
QByteArray twoRanges()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<numery_recept><lekarz>"
                          "<bloczki nr_recepty_od=\"%1\" nr_recepty_do=\"%2\" liczba_recept=\"5\"/>"
                          "<bloczki nr_recepty_od=\" %3&#9;\" nr_recepty_do=\"\n%4 \" liczba_recept=\"100\"/>"
                          "</lekarz></numery_recept>")
        .arg(kA, kB, kC, kD)
        .toUtf8();
}

} // namespace

class TestXmlImport : public QObject {
    Q_OBJECT

private slots:
    void workedExample();
    void chosenRangeTrimmed();
    void closeLeavesEdits();
    void missingLastNumber();
    void noRangeInFile();
    void brokenFileOrCount_data();
    void brokenFileOrCount();
    void cancelledChoiceChangesNothing();
    void openDialogRemembersItsFolder();
    void keyboardOnly();
};

// The chooser opens on row 1, but the driver clicks row 0 before pressing Wstaw. The edits
// therefore get kA..kB, and the label shows that range's count of 5.
void TestXmlImport::workedExample()
{
    ImportFixture fx;
    fx.writeFile(twoRanges());
    TPulaReceptForm &d = *fx.dialog;
    QString caption;
    QSize size;
    ChooserDriver driver([&](TXMLForm &chooser) {
        caption = chooser.windowTitle();
        size = chooser.size();
        QTest::mouseClick(chooser.DBAdvGrid1->viewport(), Qt::LeftButton, {},
                          chooser.DBAdvGrid1->visualRect(chooser.DBAdvGrid1->model()->index(0, 0)).center());
        QTest::mouseClick(chooser.DBAdvGlowButton1, Qt::LeftButton);
    });
    // This click returns only after the chooser has closed, because the driver acts from inside
    // the chooser's event loop.
    QTest::mouseClick(d.WgrajButton, Qt::LeftButton);

    QCOMPARE(fx.asked, (QStringList{QStringLiteral("Wskaż plik znumerami recept"),
                                    QStringLiteral("Pliki XML|*.xml|Wszystkie pliki|*.*"), QStringLiteral("xml")}));
    QVERIFY(driver.shown);
    QCOMPARE(caption, QStringLiteral("Importowanie pul recept z pliku XML"));
    QCOMPARE(size, QSize(431, 203));
    QCOMPARE(driver.rowWhenShown, 1); // the row added last
    QVERIFY(driver.insertEnabled);
    QCOMPARE(d.Recepta1Edit->text(), kA);
    QCOMPARE(d.Recepta2Edit->text(), kB);
    QCOMPARE(d.IloscReceptLabel->text(), QStringLiteral("Ilość recept: 5"));
    QVERIFY(d.GenerujButton->isEnabled());
    QVERIFY(fx.messages.isEmpty());
    // Once the chooser has closed, the global chooser pointer is null again.
    QVERIFY(!XMLForm);
    // Nothing stored by the import itself.
    QCOMPARE(fx.rowsFrom(7).size(), 0);
}

void TestXmlImport::chosenRangeTrimmed()
{
    // The second range's values carry blanks and controls: stored as they are, trimmed on
    // their way into the edits; its count of 100 plays no part.
    ImportFixture fx;
    fx.writeFile(twoRanges());
    QString storedFirst;
    ChooserDriver driver([&](TXMLForm &chooser) {
        // Read while the chooser is open and before Wstaw is pressed, from the row it opened on,
        // the second one. This shows the padded value is stored untrimmed.
        storedFirst = fx.dm->VT->fieldByName(QStringLiteral("Początkowy")).asString();
        // Wstaw with no click on the grid takes the current row, the last one added.
        chooser.DBAdvGlowButton1->click();
    });
    fx.dialog->WgrajButton->click();
    QCOMPARE(storedFirst, QStringLiteral(" %1\t").arg(kC));
    QCOMPARE(fx.dialog->Recepta1Edit->text(), kC);
    QCOMPARE(fx.dialog->Recepta2Edit->text(), kD);
    QCOMPARE(fx.dialog->IloscReceptLabel->text(), QStringLiteral("Ilość recept: 100"));
}

// setNumbers fills the edits first, so any change by Zamknij would show. Closing without Wstaw
// must leave "123" and "456" in place.
void TestXmlImport::closeLeavesEdits()
{
    ImportFixture fx;
    fx.writeFile(twoRanges());
    fx.setNumbers(QStringLiteral("123"), QStringLiteral("456"));
    ChooserDriver driver([](TXMLForm &chooser) { chooser.CloseButton->click(); });
    fx.dialog->WgrajButton->click();
    QVERIFY(driver.shown);
    QCOMPARE(fx.dialog->Recepta1Edit->text(), QStringLiteral("123"));
    QCOMPARE(fx.dialog->Recepta2Edit->text(), QStringLiteral("456"));
    // The table keeps the ranges until the next import.
    QCOMPARE(fx.dm->VT->recordCount(), 2);
}

// A range without nr_recepty_do is still inserted. The first edit gets kA, the second is emptied
// and marked in error, the count label clears and Generuj turns off. Because setNumbers enabled
// Generuj first, the last check proves the import disabled it.
void TestXmlImport::missingLastNumber()
{
    ImportFixture fx;
    fx.writeFile(QStringLiteral("<r><bloczki nr_recepty_od=\"%1\" liczba_recept=\"5\"/></r>").arg(kA).toUtf8());
    fx.setNumbers(kA, kB);
    QVERIFY(fx.dialog->GenerujButton->isEnabled());
    ChooserDriver driver([](TXMLForm &chooser) { chooser.DBAdvGlowButton1->click(); });
    fx.dialog->WgrajButton->click();
    QCOMPARE(fx.dialog->Recepta1Edit->text(), kA);
    QVERIFY(fx.dialog->Recepta2Edit->text().isEmpty());
    QVERIFY(fx.dialog->Recepta2Edit->inError());
    QVERIFY(fx.dialog->IloscReceptLabel->text().isEmpty());
    QVERIFY(!fx.dialog->GenerujButton->isEnabled());
}

// Element names are matched with case: "Bloczki" is not read. The chooser opens with no row, and
// Wstaw is disabled.
void TestXmlImport::noRangeInFile()
{
    ImportFixture fx;
    fx.writeFile("<?xml version=\"1.0\"?><numery_recept><Bloczki nr_recepty_od=\"1\" liczba_recept=\"1\"/></numery_recept>");
    ChooserDriver driver([](TXMLForm &chooser) { chooser.CloseButton->click(); });
    fx.dialog->WgrajButton->click();
    QVERIFY(driver.shown);
    QVERIFY(!driver.insertEnabled);
    QVERIFY(fx.dialog->Recepta1Edit->text().isEmpty());
}

// rowsLeft is how many rows VT keeps after the failed import. In "count followed by a word", the
// first element is added before "25 sztuk" fails on the second, which leaves 1 row. The other rows
// fail before any row is stored, which leaves 0.
void TestXmlImport::brokenFileOrCount_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("rowsLeft");
    QTest::newRow("not well-formed") << QByteArray("<r><bloczki nr_recepty_od=\"1\" liczba_recept=\"1\"></r>") << 0;
    QTest::newRow("count followed by a word")
        << QByteArray("<r><bloczki nr_recepty_od=\"1\" liczba_recept=\"3\"/><bloczki nr_recepty_od=\"2\" liczba_recept=\"25 sztuk\"/></r>")
        << 1;
    QTest::newRow("count missing") << QByteArray("<r><bloczki nr_recepty_od=\"1\"/></r>") << 0;
    QByteArray attributes = "<r><bloczki nr_recepty_od=\"1\" liczba_recept=\"1\"";
    // One element with 200,000 empty attributes a0 to a199999. The import must end with a single
    // error message and no chooser.
    for (int i = 0; i < 200000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    QTest::newRow("200,000 attributes on one element") << attributes + "/></r>" << 0;
}

// A successful import first puts two rows in VT, so rowsLeft also proves that the failed import
// dropped the earlier rows.
void TestXmlImport::brokenFileOrCount()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, rowsLeft);
    ImportFixture fx;
    // An earlier import's rows go whatever happens to this one.
    fx.writeFile(twoRanges());
    ChooserDriver first([](TXMLForm &chooser) { chooser.CloseButton->click(); });
    fx.dialog->WgrajButton->click();
    QCOMPARE(fx.dm->VT->recordCount(), 2);

    fx.writeFile(xml);
    // The edits hold kA and an empty second number. The final check proves a failed import leaves
    // them as they were.
    fx.setNumbers(kA, QString());
    ChooserDriver driver([](TXMLForm &chooser) { chooser.CloseButton->click(); });
    fx.dialog->WgrajButton->click();
    // Gives the driver's 5 ms polls time to run, so a chooser that had appeared would be recorded
    // before shown is checked.
    QTest::qWait(50);
    QVERIFY(!driver.shown);
    QCOMPARE(fx.messages.size(), 1);
    QCOMPARE(fx.messages.at(0).caption, ui::applicationTitle());
    QCOMPARE(fx.dm->VT->recordCount(), rowsLeft);
    // After the failure, VT is back in Browse state, not left in the middle of an edit or insert.
    QCOMPARE(fx.dm->VT->state(), dataset::State::Browse);
    QCOMPARE(fx.dialog->Recepta1Edit->text(), kA);
}

// Clearing chosen makes the fake dialog answer like a cancel. The import then shows no chooser and
// no message, and VT keeps the two rows from the first import.
void TestXmlImport::cancelledChoiceChangesNothing()
{
    ImportFixture fx;
    fx.writeFile(twoRanges());
    ChooserDriver first([](TXMLForm &chooser) { chooser.CloseButton->click(); });
    fx.dialog->WgrajButton->click();
    fx.chosen.clear();
    ChooserDriver driver([](TXMLForm &chooser) { chooser.CloseButton->click(); });
    fx.dialog->WgrajButton->click();
    QTest::qWait(50);
    QVERIFY(!driver.shown);
    QCOMPARE(fx.dm->VT->recordCount(), 2);
    QVERIFY(fx.messages.isEmpty());
}

// "Z pliku" opens its dialog in the folder of the pool file last chosen with it, whatever
// other dialog of the program was used since.
void TestXmlImport::openDialogRemembersItsFolder()
{
    ImportFixture fx;
    fx.writeFile(twoRanges());
    TPulaReceptForm::setFileChooserForTesting({}); // the dialog itself
    QTemporaryDir elsewhere;
    const QString other = elsewhere.filePath(QStringLiteral("inny.txt"));
    // A file in a second temporary folder, picked through another of the program's dialogs in
    // between the two imports.
    testenv::writeFile(other, "x");

    FileDialogDriver first([&](QFileDialog &) { pickInDialog(fx.chosen); });
    ChooserDriver chooser([](TXMLForm &c) { c.CloseButton->click(); });
    QTest::mouseClick(fx.dialog->WgrajButton, Qt::LeftButton);
    QVERIFY(first.shown);
    QVERIFY(chooser.shown);

    pickInAnotherDialog(fx.dialog.get(), other);
    const QString folder = folderOfNextDialog([&] { QTest::mouseClick(fx.dialog->WgrajButton, Qt::LeftButton); });
    QVERIFY(!folder.isEmpty());
    // Comparing through QFileInfo lets two spellings of the same folder path count as equal.
    QCOMPARE(QFileInfo(folder), QFileInfo(fx.dir.path()));
    QVERIFY(fx.messages.isEmpty());
}

void TestXmlImport::keyboardOnly()
{
    // The chooser without a mouse: arrows choose a range and Enter takes it; Tab reaches
    // "Wstaw" and "Zamknij" (and leaves the grid, not moving between its cells); Space
    // presses the focused button.
    ImportFixture fx;
    fx.writeFile(twoRanges());
    TPulaReceptForm &d = *fx.dialog;
    auto focused = [] { return QApplication::focusWidget(); };
    // Activates the chooser and waits until Qt reports it active, so the key presses go to its
    // focused widget.
    auto activate = [](TXMLForm &chooser) {
        // The offscreen platform does not activate a new window by itself.
        chooser.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &chooser);
    };
    // A key that does nothing must fail the test, not leave the chooser open.
    auto closeAnyway = [](TXMLForm &chooser) {
        // When act returns, the guard rejects a chooser that is still visible. A failing QCOMPARE
        // returns early from act, and without the guard the click that opened the chooser would
        // never return.
        return qScopeGuard([&chooser] {
            if (chooser.isVisible())
                chooser.done(QDialog::Rejected);
        });
    };

    ChooserDriver byEnter([&](TXMLForm &chooser) {
        auto guard = closeAnyway(chooser);
        activate(chooser);
        // The grid has focus on opening, standing on the last row, kC..kD.
        QCOMPARE(focused(), chooser.DBAdvGrid1);
        // Up moves from row 1 to row 0, so Return takes kA..kB.
        QTest::keyClick(focused(), Qt::Key_Up);
        QTest::keyClick(focused(), Qt::Key_Return);
    });
    QTest::mouseClick(d.WgrajButton, Qt::LeftButton);
    QVERIFY(byEnter.shown);
    QCOMPARE(d.Recepta1Edit->text(), kA);
    QCOMPARE(d.Recepta2Edit->text(), kB);

    QList<QWidget *> order;
    ChooserDriver bySpace([&](TXMLForm &chooser) {
        auto guard = closeAnyway(chooser);
        activate(chooser);
        // Starting from the grid, three Tabs record the widget that has focus after each one. The
        // expected cycle appended next is then compared with them.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            order << focused();
        }
        order << chooser.DBAdvGlowButton1 << chooser.CloseButton << chooser.DBAdvGrid1;
        // A fourth Tab comes back to Wstaw, since the cycle has three stops. Space then presses it
        // on the untouched current row, giving kC..kD.
        QTest::keyClick(focused(), Qt::Key_Tab);
        QTest::keyClick(focused(), Qt::Key_Space); // "Wstaw" on the row the chooser opened on
    });
    QTest::mouseClick(d.WgrajButton, Qt::LeftButton);
    QVERIFY(bySpace.shown);
    QCOMPARE(order.mid(0, 3), order.mid(3, 3));
    QCOMPARE(d.Recepta1Edit->text(), kC);
    QCOMPARE(d.Recepta2Edit->text(), kD);

    // Up moves to row 0, and Backtab from the grid reaches Zamknij. Space closes without
    // inserting, so the edits keep kC from before, not kA from the row Up chose.
    ChooserDriver closeBySpace([&](TXMLForm &chooser) {
        auto guard = closeAnyway(chooser);
        activate(chooser);
        QTest::keyClick(focused(), Qt::Key_Up);
        QTest::keyClick(focused(), Qt::Key_Backtab);
        QCOMPARE(focused(), chooser.CloseButton);
        QTest::keyClick(focused(), Qt::Key_Space);
    });
    QTest::mouseClick(d.WgrajButton, Qt::LeftButton);
    QVERIFY(closeBySpace.shown);
    QVERIFY(!XMLForm);
    QCOMPARE(d.Recepta1Edit->text(), kC);
}

QTEST_MAIN(TestXmlImport)
#include "tst_XmlImport.moc"
