// The pool editor: the two number edits (typing, validation, count), a generation run
// (numbers, identifiers, skipped and failed rows, progress, the closing message) and what
// the dialog does against a second run or a close request while a run works.
#include "PoolFixture.h"

#include "ui/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

namespace {

const QString kPrefix = QStringLiteral("01071234567890");
const QString kSuccess = QStringLiteral("Pomyślnie zakończono operację generowania numerów recept.\r\nWstawiono %1 recept.");
const QString kErrors =
    QStringLiteral("Operację generowania numerów recept zakończono, ale wystąpiły błędy.\r\nWstawiono %1 recept.");
const QString kCaption = QStringLiteral("Numery recept z puli");

} // namespace

class TestPoolEditor : public QObject {
    Q_OBJECT

private slots:
    void opensInEnteringState();
    void typingTakesDigitsOnly();
    void editsValidateAndCount_data();
    void editsValidateAndCount();
    void countErrorKeepsState();
    void workedExample_data();
    void workedExample();
    void storedAndFailedNumbers();
    void prefixAndDigitFromFirstEdit();
    void progressSteps();
    void noSecondRunNorCloseWhileRunning();
    void noProviderNoRun();
    void failureOutsideInsertsEndsRun();
    void mainWindowOpensEditor();
    void keyboardOnly();
};

void TestPoolEditor::opensInEnteringState()
{
    PoolFixture fx;
    TPulaReceptForm &d = *fx.dialog;
    QCOMPARE(d.windowTitle(), QStringLiteral("Nowa pula recept"));
    QCOMPARE(d.size(), QSize(436, 210));
    QVERIFY(d.Recepta1Edit->text().isEmpty());
    QVERIFY(d.Recepta2Edit->text().isEmpty());
    QVERIFY(!d.Recepta1Edit->inError());
    QVERIFY(d.IloscReceptLabel->text().isEmpty());
    QVERIFY(!d.GenerujButton->isEnabled());
    QVERIFY(d.WgrajButton->isEnabled());
    QVERIFY(d.Zamknijbutton->isEnabled());
    QVERIFY(d.PB->isHidden());
    QCOMPARE(d.WgrajButton->text(), QStringLiteral("Z pliku"));
    QCOMPARE(d.GenerujButton->text(), QStringLiteral("Generuj"));
    QCOMPARE(d.Zamknijbutton->text(), QStringLiteral("Zamknij"));
    QCOMPARE(d.Recepta1Edit->nextInFocusChain(), d.Recepta2Edit);
}

void TestPoolEditor::typingTakesDigitsOnly()
{
    PoolFixture fx;
    ui::NumberEdit *e = fx.dialog->Recepta1Edit;
    e->setFocus();
    QTest::keyClicks(e, QStringLiteral("01a0 7-x"));
    QCOMPARE(e->text(), QStringLiteral("0107"));
    QTest::keyClicks(e, QStringLiteral("12345678901234567890"));
    QCOMPARE(e->text(), QStringLiteral("0107123456789012345678")); // 22 at most

    // The program may set more, and other characters; deleting from it still works, typing
    // a letter into it does not.
    e->setText(QStringLiteral("0107123456789000009899abcdefgh"));
    QCOMPARE(e->text().size(), 30);
    QTest::keyClick(e, Qt::Key_Backspace);
    QCOMPARE(e->text(), QStringLiteral("0107123456789000009899abcdefg"));
    QTest::keyClicks(e, QStringLiteral("z"));
    QCOMPARE(e->text(), QStringLiteral("0107123456789000009899abcdefg"));
}

void TestPoolEditor::editsValidateAndCount_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("hint1");
    QTest::addColumn<QString>("hint2");
    QTest::addColumn<QString>("label");

    const QString a = QStringLiteral("0107123456789000009899");
    const QString b = QStringLiteral("0107123456789000010291");
    QTest::newRow("range of five") << a << b << "" << "" << "Ilość recept: 5";
    QTest::newRow("swapped") << b << a << "" << "" << "Ilość recept: 5";
    QTest::newRow("same number") << a << a << "" << "" << "Ilość recept: 1";
    QTest::newRow("second empty") << a << "" << "" << "Nieprawidłowa długość numeru recepty" << "";
    QTest::newRow("bad checksum") << a << "0107123456789000010290" << ""
                                  << "Niewłaściwa suma kontrolna" << "";
    QTest::newRow("stored number") << "STORED" << a
                                   << "Recepta o podanym numerze znajduje się już w bazie danych" << "" << "";
    QTest::newRow("other type") << a << "0201000000000000000197" << "" << "" << "";
    QTest::newRow("21 characters") << a.left(21) << a << "Nieprawidłowa długość numeru recepty" << "" << "";
}

void TestPoolEditor::editsValidateAndCount()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, hint1);
    QFETCH(QString, hint2);
    QFETCH(QString, label);
    PoolFixture fx;
    TPulaReceptForm &d = *fx.dialog;
    if (first == QStringLiteral("STORED")) {
        first = fx.number(kPrefix, 500);
        fx.exec(QStringLiteral("insert into m_recepty (REC_Id, REC_SW_Id, REC_Numer, REC_Closed) values (50, 2, '%1', false)").arg(first));
    }
    fx.setNumbers(first, second);
    if (second.isEmpty()) { // an edit emptied by hand is validated too
        d.Recepta2Edit->setText(QStringLiteral("1"));
        d.Recepta2Edit->setText(QString());
    }
    QCOMPARE(d.Recepta1Edit->toolTip(), hint1);
    QCOMPARE(d.Recepta1Edit->inError(), !hint1.isEmpty());
    QCOMPARE(d.Recepta2Edit->toolTip(), hint2);
    QCOMPARE(d.Recepta2Edit->inError(), !hint2.isEmpty());
    QCOMPARE(d.IloscReceptLabel->text(), label);
    QCOMPARE(d.GenerujButton->isEnabled(), !label.isEmpty());
    QVERIFY(fx.messages.isEmpty());
}

void TestPoolEditor::countErrorKeepsState()
{
    PoolFixture fx;
    TPulaReceptForm &d = *fx.dialog;
    fx.setNumbers(QStringLiteral("0107000000214748364883"), QStringLiteral("0107000000214748364780"));
    const QString label = d.IloscReceptLabel->text();
    QVERIFY(label.startsWith(QStringLiteral("Ilość recept: ")));
    QVERIFY(d.GenerujButton->isEnabled());

    // Tails above 2147483647: the count raises; its report is shown and nothing else changes.
    d.Recepta2Edit->setText(QStringLiteral("0107000000000000000086"));
    QCOMPARE(fx.messages.size(), 1);
    QCOMPARE(fx.messages.at(0).caption, ui::applicationTitle());
    QCOMPARE(d.IloscReceptLabel->text(), label);
    QVERIFY(d.GenerujButton->isEnabled());
    QVERIFY(d.Recepta2Edit->toolTip().isEmpty());
}

void TestPoolEditor::workedExample_data()
{
    QTest::addColumn<bool>("swapped");
    QTest::newRow("in order") << false;
    QTest::newRow("swapped") << true;
}

void TestPoolEditor::workedExample()
{
    QFETCH(bool, swapped);
    PoolFixture fx;
    fx.exec(QStringLiteral("insert into m_recepty (REC_Id, REC_SW_Id, REC_Numer, REC_Closed) values (41, 3, '1', false)"));
    TPulaReceptForm &d = *fx.dialog;
    const QString a = QStringLiteral("0107123456789000009899");
    const QString b = QStringLiteral("0107123456789000010291");
    swapped ? fx.setNumbers(b, a) : fx.setNumbers(a, b);
    QCOMPARE(d.IloscReceptLabel->text(), QStringLiteral("Ilość recept: 5"));
    QTest::mouseClick(d.GenerujButton, Qt::LeftButton);

    const QList<StoredRow> rows = fx.rowsFrom(42);
    const QStringList expected{a, QStringLiteral("0107123456789000009992"), QStringLiteral("0107123456789000010095"),
                               QStringLiteral("0107123456789000010198"), b};
    QCOMPARE(rows.size(), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(rows.at(i).id, 42 + i);
        QCOMPARE(rows.at(i).number, expected.at(i));
        QCOMPARE(rows.at(i).provider, 1);
        QCOMPARE(rows.at(i).closed, false);
        QCOMPARE(rows.at(i).sort, 1);
        QCOMPARE(rows.at(i).blId, 0);
    }
    QCOMPARE(fx.messages.size(), 1);
    QCOMPARE(fx.messages.at(0).text, kSuccess.arg(5));
    QCOMPARE(fx.messages.at(0).caption, kCaption);

    // Back to entering: edits empty and in error with the length message, list reloaded.
    for (ui::NumberEdit *e : {d.Recepta1Edit, d.Recepta2Edit}) {
        QVERIFY(e->text().isEmpty());
        QVERIFY(e->inError());
        QCOMPARE(e->toolTip(), QStringLiteral("Nieprawidłowa długość numeru recepty"));
        QVERIFY(!e->isReadOnly());
    }
    QVERIFY(d.IloscReceptLabel->text().isEmpty());
    QVERIFY(!d.GenerujButton->isEnabled());
    QVERIFY(d.WgrajButton->isEnabled());
    QVERIFY(d.Zamknijbutton->isEnabled());
    QVERIFY(d.PB->isHidden());
    QVERIFY(d.isVisible());
    QCOMPARE(fx.dm->RecCDS->recordCount(), 5);
}

void TestPoolEditor::storedAndFailedNumbers()
{
    // Serial 100 is stored already (for another provider, with a blank after it): skipped,
    // no identifier used. The insert of serial 102 fails because another writer took its
    // identifier meanwhile: the identifier is used up. Serials 98-104.
    PoolFixture fx;
    fx.exec(QStringLiteral("insert into m_recepty (REC_Id, REC_SW_Id, REC_Numer, REC_Closed) values (41, 2, '%1 ', false)")
                .arg(fx.number(kPrefix, 100)));
    TPulaReceptForm &d = *fx.dialog;
    connect(d.PB, &QProgressBar::valueChanged, d.PB, [&fx](int position) {
        if (position == 71) // while serial 102 is handled, before its insert
            fx.exec(QStringLiteral("insert into m_recepty (REC_Id, REC_SW_Id, REC_Numer, REC_Closed) values (45, 3, 'x', false)"));
    });
    fx.setNumbers(fx.number(kPrefix, 98), fx.number(kPrefix, 104));
    QCOMPARE(d.IloscReceptLabel->text(), QStringLiteral("Ilość recept: 7"));
    d.GenerujButton->click();

    QList<QPair<int, QString>> got;
    for (const StoredRow &r : fx.rowsFrom(42))
        got.append({r.id, r.number});
    const QList<QPair<int, QString>> expected{{42, fx.number(kPrefix, 98)},  {43, fx.number(kPrefix, 99)},
                                              {44, fx.number(kPrefix, 101)}, {45, QStringLiteral("x")},
                                              {46, fx.number(kPrefix, 103)}, {47, fx.number(kPrefix, 104)}};
    QCOMPARE(got, expected);
    QCOMPARE(fx.messages.size(), 1);
    QCOMPARE(fx.messages.at(0).text, kErrors.arg(5));
}

void TestPoolEditor::prefixAndDigitFromFirstEdit()
{
    // The second number has other characters 3-14 and another 21st digit: the run takes
    // only its serial.
    PoolFixture fx;
    TPulaReceptForm &d = *fx.dialog;
    fx.setNumbers(fx.number(kPrefix, 2, QStringLiteral("9")), fx.number(QStringLiteral("01071234567999"), 4, QStringLiteral("8")));
    QVERIFY(d.GenerujButton->isEnabled());
    d.GenerujButton->click();
    QStringList numbers;
    for (const StoredRow &r : fx.rowsFrom(7))
        numbers << r.number;
    QCOMPARE(numbers, (QStringList{fx.number(kPrefix, 2), fx.number(kPrefix, 3), fx.number(kPrefix, 4)}));
    QCOMPARE(fx.messages.at(0).text, kSuccess.arg(3));
}

void TestPoolEditor::progressSteps()
{
    PoolFixture fx;
    TPulaReceptForm &d = *fx.dialog;
    QList<int> positions;
    QList<bool> shown;
    connect(d.PB, &QProgressBar::valueChanged, d.PB, [&](int v) {
        positions << v;
        shown << d.PB->isVisible();
    });
    fx.setNumbers(fx.number(kPrefix, 10), fx.number(kPrefix, 17));
    d.GenerujButton->click();
    QCOMPARE(positions, (QList<int>{12, 25, 38, 50, 62, 75, 88, 100}));
    QVERIFY(!shown.contains(false));
    QVERIFY(d.PB->isHidden());
}

void TestPoolEditor::noSecondRunNorCloseWhileRunning()
{
    PoolFixture fx;
    TPulaReceptForm &d = *fx.dialog;
    bool triedOnce = false;
    bool editsHeld = false;
    connect(d.PB, &QProgressBar::valueChanged, d.PB, [&](int v) {
        if (v < 50 || triedOnce)
            return;
        triedOnce = true;
        // What the user could do while messages are processed: type, press "Generuj", close.
        d.Recepta1Edit->setFocus();
        QTest::keyClick(d.Recepta1Edit, Qt::Key_Backspace);
        editsHeld = d.Recepta1Edit->text().size() == 22 && !d.GenerujButton->isEnabled() &&
                    !d.WgrajButton->isEnabled() && !d.Zamknijbutton->isEnabled();
        d.GenerujButtonClick();
        d.close();
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(d.isVisible());
    });
    fx.setNumbers(fx.number(kPrefix, 1), fx.number(kPrefix, 10));
    d.GenerujButton->click();
    QVERIFY(triedOnce);
    QVERIFY(editsHeld);
    QCOMPARE(fx.rowsFrom(7).size(), 10);
    QCOMPARE(fx.messages.size(), 1);
    QCOMPARE(fx.messages.at(0).text, kSuccess.arg(10));
    // The close asked for during the run took effect after its message.
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
}

void TestPoolEditor::noProviderNoRun()
{
    PoolFixture fx;
    fx.dm->SwCDS->close();
    fx.exec(QStringLiteral("update m_swiadczeniodawca set SW_Active = false"));
    fx.dm->SwCDS->open();
    QVERIFY(fx.dm->SwCDS->isEmpty());
    TPulaReceptForm &d = *fx.dialog;
    fx.setNumbers(fx.number(kPrefix, 1), fx.number(kPrefix, 3));
    QVERIFY(d.GenerujButton->isEnabled());
    d.GenerujButton->click();
    QCOMPARE(fx.rowsFrom(7).size(), 0);
    QCOMPARE(fx.messages.size(), 1);
    QCOMPARE(fx.messages.at(0).caption, ui::applicationTitle());
    QVERIFY(d.GenerujButton->isEnabled());
    QVERIFY(d.PB->isHidden());
}

void TestPoolEditor::failureOutsideInsertsEndsRun()
{
    // The provider list closes in the middle of a run: its identifier can no longer be read.
    // The run stops with the report, the rows stored so far stay, and the dialog is usable.
    PoolFixture fx;
    TPulaReceptForm &d = *fx.dialog;
    connect(d.PB, &QProgressBar::valueChanged, d.PB, [&fx](int position) {
        if (position == 50)
            fx.dm->SwCDS->close();
    });
    fx.setNumbers(fx.number(kPrefix, 1), fx.number(kPrefix, 4));
    d.GenerujButton->click();
    QCOMPARE(fx.rowsFrom(7).size(), 1);
    QCOMPARE(fx.messages.size(), 1);
    QCOMPARE(fx.messages.at(0).caption, ui::applicationTitle());
    QVERIFY(!d.running());
    QVERIFY(d.PB->isHidden());
    QVERIFY(d.GenerujButton->isEnabled());
    QVERIFY(d.WgrajButton->isEnabled());
    QVERIFY(d.Zamknijbutton->isEnabled());
    QVERIFY(!d.Recepta1Edit->isReadOnly());
    QCOMPARE(d.Recepta1Edit->text(), fx.number(kPrefix, 1));
}

void TestPoolEditor::mainWindowOpensEditor()
{
    PoolFixture fx;
    fx.dialog.reset();
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *d = qobject_cast<TPulaReceptForm *>(QApplication::activeModalWidget());
        seen = d && d->isModal();
        if (d)
            d->Zamknijbutton->click();
    });
    QVERIFY(fx.form->AddRecButton->isEnabled());
    fx.form->AddRecButton->click();
    QVERIFY(seen);
    QVERIFY(fx.form->findChildren<TPulaReceptForm *>().isEmpty()); // freed
}

void TestPoolEditor::keyboardOnly()
{
    // A user without a mouse: "Nowa pula" opens the editor; the numbers typed; Tab through
    // the dialog in the order Recepta1Edit, Recepta2Edit, "Z pliku", "Generuj", "Zamknij";
    // Space on "Generuj"; the closing message answered with Enter; Enter on "Zamknij".
    PoolFixture fx;
    fx.dialog.reset();
    ui::setMessageBoxAnswerer({});
    auto focused = [] { return QApplication::focusWidget(); };
    auto press = [&focused](Qt::Key key) { QTest::keyClick(focused(), key); };

    QString shown;
    bool closed = false;
    QTimer::singleShot(0, [&] {
        auto *d = qobject_cast<TPulaReceptForm *>(QApplication::activeModalWidget());
        QVERIFY(d);
        // A failed step leaves no dialog open behind it.
        auto closeAnyway = qScopeGuard([d] {
            if (d->isVisible())
                d->done(QDialog::Rejected);
        });
        // The offscreen platform lets the click's activation of the main window come after
        // the dialog's own; a window manager gives the new modal dialog the focus.
        d->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), d);
        QCOMPARE(focused(), d->Recepta1Edit);

        // "Generuj" is skipped while it is disabled.
        for (QWidget *next : {static_cast<QWidget *>(d->Recepta2Edit), static_cast<QWidget *>(d->WgrajButton),
                              static_cast<QWidget *>(d->Zamknijbutton), static_cast<QWidget *>(d->Recepta1Edit)}) {
            press(Qt::Key_Tab);
            QCOMPARE(focused(), next);
        }
        QTest::keyClicks(focused(), fx.number(kPrefix, 10));
        press(Qt::Key_Tab);
        QTest::keyClicks(focused(), fx.number(kPrefix, 12));
        QCOMPARE(d->IloscReceptLabel->text(), QStringLiteral("Ilość recept: 3"));
        for (QWidget *next : {static_cast<QWidget *>(d->WgrajButton), static_cast<QWidget *>(d->GenerujButton),
                              static_cast<QWidget *>(d->Zamknijbutton), static_cast<QWidget *>(d->Recepta1Edit),
                              static_cast<QWidget *>(d->Recepta2Edit), static_cast<QWidget *>(d->WgrajButton),
                              static_cast<QWidget *>(d->GenerujButton)}) {
            press(Qt::Key_Tab);
            QCOMPARE(focused(), next);
        }
        press(Qt::Key_Backtab);
        QCOMPARE(focused(), d->WgrajButton);
        press(Qt::Key_Tab);

        // The closing message, once it is up and has the focus.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || QApplication::activeWindow() != box)
                return;
            watch.stop();
            shown = box->text();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        watch.start(20);
        press(Qt::Key_Space);
        QCOMPARE(shown, kSuccess.arg(3));
        // Ready for the next range (the offscreen platform, unlike a window manager, does
        // not give the focus back by itself).
        d->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), d);
        QCOMPARE(focused(), d->Recepta1Edit);

        press(Qt::Key_Backtab);
        QCOMPARE(focused(), d->Zamknijbutton);
        press(Qt::Key_Return);
        closed = !d->isVisible();
    });
    QTest::mouseClick(fx.form->AddRecButton, Qt::LeftButton);
    QVERIFY(closed);
    QCOMPARE(shown, kSuccess.arg(3));
    QCOMPARE(fx.rowsFrom(1).size(), 3 + 6);
}

QTEST_MAIN(TestPoolEditor)
#include "tst_PoolEditor.moc"
