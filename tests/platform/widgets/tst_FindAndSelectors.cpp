// The grid find dialog (matching options, search order and scope, its two messages) and
// the text selectors (entries applied only on a pick or Enter, the size lists of fonts,
// the character and colour pickers).
#include "widgets/FindDialog.h"
#include "widgets/TextSelectors.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

class TestFindAndSelectors : public QObject {
    Q_OBJECT
private:
    // Rows: "Alfa beta", "gamma <b>Delta</b>", "alfabet"; column 1: "x1", "x2", "x3".
    static QStandardItemModel *gridModel(QObject *parent)
    {
        // The model has 3 rows and 2 columns, and its parent owns it, so it is deleted with the
        // view that is passed in.
        auto *m = new QStandardItemModel(3, 2, parent);
        const QStringList col0{"Alfa beta", "gamma <b>Delta</b>", "alfabet"};
        for (int r = 0; r < 3; ++r) {
            m->setItem(r, 0, new QStandardItem(col0[r]));
            // Column 1 gets "x1", "x2", "x3" from arg(r + 1); for example, r = 0 gives "x1".
            m->setItem(r, 1, new QStandardItem(QStringLiteral("x%1").arg(r + 1)));
        }
        return m;
    }

private slots:
    void matching_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("options"); // c=case, w=whole words, f=first char, h=html, *=wildcards
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("match");
        // By default a match is a substring match that ignores case, so "BET" is found inside
        // "beta".
        QTest::newRow("substring, any case") << "BET" << "" << "Alfa beta" << true;
        QTest::newRow("case on") << "BET" << "c" << "Alfa beta" << false;
        // "bet" is only part of the word "beta", so the whole-words option refuses it.
        QTest::newRow("whole word refused") << "bet" << "w" << "Alfa beta" << false;
        QTest::newRow("whole word") << "beta" << "w" << "Alfa beta" << true;
        // With the first-char option the key must match at the start of the cell. "beta" begins at
        // offset 5 and fails, while "alf" matches "Alfa" regardless of case.
        QTest::newRow("first char") << "beta" << "f" << "Alfa beta" << false;
        QTest::newRow("first char ok") << "alf" << "f" << "Alfa beta" << true;
        // Without the html option the tags count as text, so a key that spans "<b>" is found.
        QTest::newRow("tags searched") << "b>Del" << "" << "gamma <b>Delta</b>" << true;
        // With html on, the tags are removed before matching. The plain text then reads "gamma
        // Delta", so the next row matches.
        QTest::newRow("tags ignored") << "b>Del" << "h" << "gamma <b>Delta</b>" << false;
        QTest::newRow("text across tags") << "gamma Delta" << "h" << "gamma <b>Delta</b>" << true;
        // "*" stands for any run of characters and "?" for exactly one. Without the option, "*"
        // has to appear literally in the cell.
        QTest::newRow("wildcards") << "a*t" << "*" << "alfabet" << true;
        QTest::newRow("wildcard ?") << "alf?b" << "*" << "alfabet" << true;
        QTest::newRow("star taken literally") << "a*t" << "" << "alfabet" << false;
        // "(x" is an unbalanced parenthesis that a regular expression would reject, so the key
        // must be matched as plain characters.
        QTest::newRow("regex chars literal") << "(x" << "" << "a(x)" << true;
        // Case folding must also work beyond ASCII letters.
        QTest::newRow("polish case folding") << "łąka" << "" << "ŁĄKA zielona" << true;
        // An empty key matches no cell at all.
        QTest::newRow("empty key") << "" << "" << "anything" << false;
    }
    void matching()
    {
        QFETCH(QString, key);
        QFETCH(QString, options);
        QFETCH(QString, cell);
        QFETCH(bool, match);
        QTableView view;
        // The view has no model here because matches() is given the cell text directly.
        widgets::FindDialog d(&view);
        d.textEdit()->setText(key);
        d.caseBox()->setChecked(options.contains('c'));
        d.wholeWordsBox()->setChecked(options.contains('w'));
        d.matchFirstBox()->setChecked(options.contains('f'));
        d.ignoreHtmlBox()->setChecked(options.contains('h'));
        d.wildcardsBox()->setChecked(options.contains('*'));
        QCOMPARE(d.matches(cell), match);
    }

    // "Ok" finds the first match, then the next ones; after the last it says there are no
    // more, and a text that matches nothing says so.
    void searchOrderAndMessages()
    {
        QTableView view;
        view.setModel(gridModel(&view));
        widgets::FindDialog d(&view);
        widgets::FindDialog::Texts t;
        t.caption = "Find";
        t.notFound = "none";
        t.noMoreFound = "no more";
        d.setTexts(t);
        QStringList messages;
        // Each message the dialog reports is collected here, and every one must carry the caption
        // set through setTexts.
        d.setMessageFunction([&](const QString &text, const QString &caption) {
            QCOMPARE(caption, QStringLiteral("Find"));
            messages << text;
        });

        d.textEdit()->setText("alfa");
        // "alfa" matches rows 0 and 2 ("Alfa beta", "alfabet"). The default order is forward by
        // rows, so the first hit is (0,0) and the second is (2,0).
        QVERIFY(d.findNext());
        QCOMPARE(view.currentIndex(), view.model()->index(0, 0));
        QVERIFY(d.findNext());
        QCOMPARE(view.currentIndex(), view.model()->index(2, 0));
        // A third search after the last hit fails and reports noMoreFound, not notFound.
        QVERIFY(!d.findNext());
        QCOMPARE(messages, QStringList{"no more"});

        d.textEdit()->setText("x");
        d.setDirection(widgets::FindDialog::Direction::BackwardRows);
        // "x" appears only in column 1. Going backward by rows, the first hit is the last row's
        // "x3" at (2,1).
        QVERIFY(d.findNext());
        QCOMPARE(view.currentIndex(), view.model()->index(2, 1));

        // Columns first: all of column 0 before column 1.
        d.textEdit()->setText("a");
        d.setDirection(widgets::FindDialog::Direction::ForwardColumns);
        QVERIFY(d.findNext());
        // The first hit for "a" is (0,0) and the second is (1,0) "gamma ...". Row 1's column 0
        // therefore comes before any cell of column 1.
        QVERIFY(d.findNext());
        QCOMPARE(view.currentIndex(), view.model()->index(1, 0));

        d.textEdit()->setText("zzz");
        // When the text matches nothing at all, the notFound text is reported instead.
        QVERIFY(!d.findNext());
        QCOMPARE(messages.last(), QStringLiteral("none"));
    }

    void scopes()
    {
        QTableView view;
        view.setModel(gridModel(&view));
        widgets::FindDialog d(&view);
        // Messages are dropped so that failed searches stay silent.
        d.setMessageFunction([](const QString &, const QString &) {});
        // The current cell (1,1) "x2" fixes which row and which column the scopes below refer to.
        view.setCurrentIndex(view.model()->index(1, 1));
        d.setScope(widgets::FindDialog::Scope::CurrentRow);
        d.textEdit()->setText("alfa");
        // Row 1 holds "gamma <b>Delta</b>" and "x2", so "alfa" is not found there.
        QVERIFY(!d.findNext());
        d.textEdit()->setText("x");
        QVERIFY(d.findNext());
        QCOMPARE(view.currentIndex(), view.model()->index(1, 1));
        d.setScope(widgets::FindDialog::Scope::CurrentColumn);
        d.textEdit()->setText("x3");
        // Column 1 includes "x3" at (2,1), which lies outside the current row.
        QVERIFY(d.findNext());
        QCOMPARE(view.currentIndex(), view.model()->index(2, 1));
        d.setScope(widgets::FindDialog::Scope::Selected);
        // ClearAndSelect leaves (0,0) as the only selected cell.
        view.selectionModel()->select(view.model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
        d.textEdit()->setText("alf");
        QVERIFY(d.findNext());
        QCOMPARE(view.currentIndex(), view.model()->index(0, 0));
        QVERIFY(!d.findNext()); // "alfabet" is not selected
    }

    // The dialog is modeless: showing it returns at once.
    void modeless()
    {
        QTableView view;
        widgets::FindDialog d(&view);
        // If execute() waited for the dialog to close, the checks below would never be reached.
        d.execute();
        QVERIFY(d.isVisible());
        QVERIFY(!d.isModal());
    }

    // Typing applies nothing; Enter applies a text equal to an entry in any letter case and
    // shows the entry's own spelling; Enter on another text applies nothing.
    void sizeBoxAppliesOnlyEntries()
    {
        widgets::FontSizeSelector box;
        box.show();
        // The spy uses the base-class signal. This compiles only because FontSizeSelector is a
        // ListEditBox.
        QSignalSpy spy(&box, &widgets::ListEditBox::selected);
        // The edit is cleared so that the typed "14" is the whole text.
        box.lineEdit()->clear();
        QTest::keyClicks(box.lineEdit(), "14");
        QCOMPARE(spy.count(), 0);
        // Return applies "14" because it is one of the box's entries, and this emits selected
        // once.
        QTest::keyClick(box.lineEdit(), Qt::Key_Return);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(box.currentText(), QStringLiteral("14"));
        // The count must stay at 1, so "13" is not an entry of the default size list.
        box.lineEdit()->setText("13");
        QTest::keyClick(box.lineEdit(), Qt::Key_Return);
        QCOMPARE(spy.count(), 1);

        widgets::ListEditBox names;
        names.setEntries({"Tahoma", "Arial"});
        names.show();
        QSignalSpy nameSpy(&names, &widgets::ListEditBox::selected);
        // The text differs from "Tahoma" only in letter case. Enter on the keypad key then applies
        // the entry and writes back the entry's own spelling.
        names.lineEdit()->setText("tAHOMA");
        QTest::keyClick(names.lineEdit(), Qt::Key_Enter);
        QCOMPARE(nameSpy.count(), 1);
        QCOMPARE(names.currentText(), QStringLiteral("Tahoma"));
    }

    // A scalable font gives 8 to 72; a bitmap font its own sizes; a chosen font fills the
    // linked size box.
    void fontSizes()
    {
        // These 16 sizes are expected for any scalable font.
        const QList<int> scalable{8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
        // A family the font database does not know is given the scalable list.
        QCOMPARE(widgets::FontSelector::sizesOf(QStringLiteral("No Such Font Family")), scalable);
        widgets::FontSelector fonts;
        widgets::FontSizeSelector sizes;
        // The size box starts with a single entry, 5, so that a refill after a pick is visible.
        sizes.setSizes({5});
        fonts.setFontSizeSelector(&sizes);
        QString bitmap, smooth;
        // The loop keeps the first smoothly scalable family and the first non-scalable family that
        // lists point sizes; each ternary keeps the first one found.
        for (const QString &f : widgets::FontSelector::families()) {
            if (QFontDatabase::isSmoothlyScalable(f))
                smooth = smooth.isEmpty() ? f : smooth;
            else if (!QFontDatabase::pointSizes(f).isEmpty())
                bitmap = bitmap.isEmpty() ? f : bitmap;
        }
        if (!smooth.isEmpty()) {
            QVERIFY(fonts.pickEntry(smooth));
            // Picking a scalable family refills the linked size box with all 16 sizes.
            QCOMPARE(sizes.entries().size(), scalable.size());
        }
        if (bitmap.isEmpty())
            QSKIP("no bitmap font installed here");
        QVERIFY(fonts.pickEntry(bitmap));
        QList<int> own = QFontDatabase::pointSizes(bitmap);
        std::sort(own.begin(), own.end());
        // The expected list is the database's point sizes, sorted with duplicates removed.
        own.erase(std::unique(own.begin(), own.end()), own.end());
        QCOMPARE(widgets::FontSelector::sizesOf(bitmap), own);
    }

    void pickers()
    {
        widgets::CharacterSelector chars;
        // The string holds eleven characters. The one at index 7 is the QChar(0x90) appended
        // between "<>" and "£$@".
        chars.setCharacters(QStringLiteral("©ª™•”<>") + QChar(0x90) + QStringLiteral("£$@"), 10);
        // Before any pick, the first character "©" is selected.
        QCOMPARE(chars.selectedChar(), QChar(0x00A9));
        QSignalSpy picked(&chars, &widgets::CharacterSelector::selected);
        // pick(7) emits selected once and selects the appended character.
        chars.pick(7);
        QCOMPARE(picked.count(), 1);
        QCOMPARE(chars.selectedChar(), QChar(0x90));

        widgets::TextColorSelector colors;
        // Before any pick, the selected colour is black.
        QCOMPARE(colors.selectedColor(), QColor(Qt::black));
        QSignalSpy spy(&colors, &widgets::TextColorSelector::selected);
        // Entry 11 is pure red, and its hint reads "Red".
        colors.pick(11);
        QCOMPARE(colors.selectedColor(), QColor(255, 0, 0));
        QCOMPARE(widgets::TextColorSelector::hintAt(11), QStringLiteral("Red"));
        colors.pick(0); // "Automatic"
        QCOMPARE(colors.selectedColor(), QColor(Qt::black));
        // Both picks emitted selected.
        QCOMPARE(spy.count(), 2);
    }
};

// QTEST_MAIN creates the application and runs every private slot of the test class in order.
QTEST_MAIN(TestFindAndSelectors)
#include "tst_FindAndSelectors.moc"
