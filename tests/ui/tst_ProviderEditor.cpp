// The provider editor: input limits, the NFZ branch, the logo (any picture format stored as
// BMP, removal, cancel), the formatted blocks kept as RTF, Ok/Anuluj/close box, a failing
// post, and the text tools above the two blocks.
#include "FileDialogDriver.h"
#include "MainFormFixture.h"

#include "dataset/CachedDataSet.h"
#include "dataset/qt/DBButton.h"
#include "dataset/qt/DBEdits.h"
#include "rtf/Rtf.h"
#include "ui/ErrorReport.h"
#include "ui/SwiadczenodawcaFormUnit.h"
#include "widgets/GlowButton.h"
#include "widgets/OfficeStyle.h"
#include "widgets/PictureFileDialog.h"
#include "widgets/TextSelectors.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <sqlite3.h>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Types text key by key (Polish letters included).
inline void typeText(QWidget *w, const QString &text)
{
    for (QChar ch : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

QString fixture(const QString &name)
{
    return testenv::fixturePath(QStringLiteral("picture/") + name);
}

struct EditorFixture : MainFormFixture {
    EditorFixture()
    {
        start();
        insertSampleData();
        dm->SwCDS->close();
        dm->SwCDS->open(); // "Gabinet Świętokrzyski - dr Ćwik" (id 2) current
    }
    ~EditorFixture() { PictureOpenDialog::setChooser({}); }

    // Opens the editor on the current row in edit state (or a new row), shown and active.
    std::unique_ptr<TSwiadczeniodawcaForm> open(bool newRow = false)
    {
        auto d = std::make_unique<TSwiadczeniodawcaForm>(form.get());
        newRow ? dm->SwCDS->append() : dm->SwCDS->edit();
        d->show();
        d->activateWindow();
        if (!QTest::qWaitForWindowActive(d.get()))
            qWarning("editor not active");
        return d;
    }
    QVariant stored(const QString &column)
    {
        sql::Query q(dm->nxDatabase);
        q.sql() << QStringLiteral("select %1 from m_swiadczeniodawca where SW_Id = 2").arg(column);
        q.open();
        return q.fieldByName(column).value();
    }
    void answer(int reply)
    {
        ui::setMessageBoxAnswerer([this, reply](const QString &text, const QString &caption, ui::Buttons) {
            messages.append({text, caption});
            return reply;
        });
    }
    void choose(const QString &path)
    {
        PictureOpenDialog::setChooser([path](QWidget *) { return path; });
    }
};

void focusInto(QWidget *w)
{
    w->setFocus();
    QTRY_VERIFY(w->hasFocus());
}

void selectAll(QTextEdit *e)
{
    QTextCursor c = e->textCursor();
    c.select(QTextCursor::Document);
    e->setTextCursor(c);
}

QTextCharFormat formatAt(const QTextEdit *e, int pos)
{
    QTextCursor c(e->document());
    c.setPosition(pos + 1);
    return c.charFormat();
}

// A click into a formatted block puts the keyboard focus there.
void clickInto(QTextEdit *block)
{
    QTest::mouseClick(block->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    QTRY_VERIFY(block->hasFocus());
}

// A click into the edit part of a font or size box.
void clickInto(QComboBox *box)
{
    QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
    QTRY_VERIFY(box->hasFocus() || box->lineEdit()->hasFocus());
}

bool allBold(const QTextEdit *e)
{
    for (int i = 0; i < e->toPlainText().size(); ++i)
        if (formatAt(e, i).fontWeight() < QFont::Bold)
            return false;
    return true;
}

bool noneBold(const QTextEdit *e)
{
    for (int i = 0; i < e->toPlainText().size(); ++i)
        if (formatAt(e, i).fontWeight() >= QFont::Bold)
            return false;
    return true;
}

// A button as the eye sees it on a white dialog.
QImage look(QWidget *button)
{
    QImage image(button->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawPixmap(0, 0, button->grab());
    return image;
}

// Share of a picture's pixels in the warm colour of a pressed button.
double warmShare(const QImage &image)
{
    int warm = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            warm += c.red() - c.blue() > 60;
        }
    return double(warm) / (image.width() * image.height());
}

// Lowest sum of colour channels: how dark the darkest ink of a picture is.
int darkest(const QImage &image)
{
    int d = 3 * 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            d = std::min(d, c.red() + c.green() + c.blue());
        }
    return d;
}

} // namespace

class TestProviderEditor : public QObject {
    Q_OBJECT
private slots:
    // The program's look, as the program sets it at start.
    void initTestCase() { widgets::office::apply(*qApp); }

    void inputLimits()
    {
        EditorFixture fx;
        auto d = fx.open();
        d->REGONEdit->clear();
        typeText(d->REGONEdit, QStringLiteral("12a-3 4567890123"));
        QCOMPARE(d->REGONEdit->text(), QStringLiteral("12345678901"));
        d->SwiadczeniodawcaEdit->clear();
        typeText(d->SwiadczeniodawcaEdit, QString(61, QLatin1Char('x')));
        QCOMPARE(d->SwiadczeniodawcaEdit->text().size(), 60);
        d->PrWykEdit->clear();
        typeText(d->PrWykEdit, QString(21, QLatin1Char('7')));
        QCOMPARE(d->PrWykEdit->text().size(), 20);
        d->OkButton->click();
        QCOMPARE(d->result(), 1);
        QCOMPARE(fx.stored(QStringLiteral("SW_REGON")).toString(), QStringLiteral("12345678901"));
        QCOMPARE(fx.stored(QStringLiteral("SW_NazwaSkrocona")).toString().size(), 60);
    }

    void nfzBranch()
    {
        EditorFixture fx;
        {
            auto d = fx.open();
            QCOMPARE(d->DomysqlnyNFZEdit->count(), 17);
            QCOMPARE(d->DomysqlnyNFZEdit->itemText(1), QStringLiteral("01 - Dolnośląski NFZ"));
            QCOMPARE(d->DomysqlnyNFZEdit->itemText(16), QStringLiteral("16 - Zachodniopomorski"));
            emit d->DomysqlnyNFZEdit->activated(0); // "bez kodu NFZ"
            d->OkButton->click();
            QCOMPARE(fx.stored(QStringLiteral("SW_NFZ")).toString(), QStringLiteral(" "));
        }
        fx.exec(QStringLiteral("update m_swiadczeniodawca set SW_NFZ = '07' where SW_Id = 2"));
        fx.dm->SwCDS->refresh();
        fx.dm->SwCDS->locate(QStringLiteral("SW_Id"), 2);
        {
            auto d = fx.open();
            QCOMPARE(d->DomysqlnyNFZEdit->currentText(), QStringLiteral("07 - Mazowiecki"));
            d->CancelButton->click();
        }
        fx.exec(QStringLiteral("update m_swiadczeniodawca set SW_NFZ = '99' where SW_Id = 2"));
        fx.dm->SwCDS->refresh();
        fx.dm->SwCDS->locate(QStringLiteral("SW_Id"), 2);
        auto d = fx.open();
        QCOMPARE(d->DomysqlnyNFZEdit->currentText(), QStringLiteral("99"));
    }

    // Whatever the file's format, the logo is stored as a BMP picture.
    void logoStoredAsBmp_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *f : {"logo.jp2", "logo.j2k", "logo.jpg", "logo.png", "logo.bmp"})
            QTest::newRow(f) << QString::fromLatin1(f);
    }
    void logoStoredAsBmp()
    {
        QFETCH(QString, file);
        EditorFixture fx;
        auto d = fx.open();
        fx.choose(fixture(file));
        d->AdvGlowButton1->click();
        QVERIFY(!d->SWView->image().isNull());
        d->OkButton->click();
        const QByteArray bytes = fx.stored(QStringLiteral("SW_Logo")).toByteArray();
        QVERIFY(bytes.startsWith("BM"));
        QImage img;
        QVERIFY(img.loadFromData(bytes, "BMP"));
        QCOMPARE(img.size(), QSize(40, 30));
        QVERIFY(img.pixelColor(5, 5).blue() > 245);
    }

    // "Wskaż plik" then "Anuluj" keeps the stored logo; "X" answered Cancel keeps it; "X"
    // answered OK then "Ok" removes it; a picture loaded and removed before "Ok" on a row
    // without a logo leaves none; a cancelled file dialog and an unreadable file change nothing.
    void logoChanges()
    {
        EditorFixture fx;
        {
            auto d = fx.open();
            fx.choose(fixture(QStringLiteral("logo.png")));
            d->AdvGlowButton1->click();
            d->OkButton->click();
        }
        const QByteArray original = fx.stored(QStringLiteral("SW_Logo")).toByteArray();
        QVERIFY(!original.isEmpty());
        {
            auto d = fx.open();
            fx.choose(fixture(QStringLiteral("grey-alpha.jp2")));
            d->AdvGlowButton1->click();
            d->CancelButton->click();
            QCOMPARE(d->result(), 2);
        }
        QCOMPARE(fx.stored(QStringLiteral("SW_Logo")).toByteArray(), original);
        {
            auto d = fx.open();
            fx.choose(QString()); // the file dialog cancelled
            d->AdvGlowButton1->click();
            QFile junk(fx.folder() + QStringLiteral("/broken.png"));
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("not a picture");
            junk.close();
            fx.choose(junk.fileName());
            const int before = fx.messages.size();
            d->AdvGlowButton1->click();
            QCOMPARE(fx.messages.size(), before + 1);
            QCOMPARE(fx.messages.last().caption, ui::applicationTitle());
            fx.answer(ui::kCancel);
            d->AdvGlowButton2->click();
            QCOMPARE(fx.messages.last().text, QStringLiteral("Czy wykasować logo graficzne?"));
            QCOMPARE(fx.messages.last().caption, QStringLiteral("Potwierdzenie"));
            QVERIFY(!d->SWView->image().isNull());
            d->OkButton->click();
        }
        QCOMPARE(fx.stored(QStringLiteral("SW_Logo")).toByteArray(), original);
        {
            fx.answer(ui::kOk);
            auto d = fx.open();
            d->AdvGlowButton2->click();
            QVERIFY(d->SWView->image().isNull());
            d->OkButton->click();
        }
        QVERIFY(fx.stored(QStringLiteral("SW_Logo")).isNull());
        {
            auto d = fx.open();
            fx.choose(fixture(QStringLiteral("logo.jp2")));
            d->AdvGlowButton1->click();
            d->AdvGlowButton2->click();
            QVERIFY(d->SWView->image().isNull());
            d->OkButton->click();
        }
        QVERIFY(fx.stored(QStringLiteral("SW_Logo")).isNull());
    }

    // A block saved and reopened keeps text, font, size, colour, style and alignment; a
    // column with plain text opens as that text.
    void blocksKeptAsRtf()
    {
        EditorFixture fx;
        {
            auto d = fx.open();
            focusInto(d->SwEdit);
            typeText(d->SwEdit, QStringLiteral("Przychodnia Ąę"));
            QTest::keyClick(d->SwEdit, Qt::Key_Return);
            typeText(d->SwEdit, QStringLiteral("ul. Długa 1"));
            d->ActionList->RichEditAlignRight1->trigger();
            QTextCursor c = d->SwEdit->textCursor();
            c.setPosition(0);
            c.setPosition(11, QTextCursor::KeepAnchor);
            d->SwEdit->setTextCursor(c);
            d->ActionList->RichEditBold1->trigger();
            d->AdvOfficeFontSizeSelector->pickEntry(QStringLiteral("14"));
            d->AdvOfficeTextColorSelector->pick(11); // red
            d->OkButton->click();
        }
        QVERIFY(fx.stored(QStringLiteral("SW_HTML")).toString().startsWith(QStringLiteral("{\\rtf")));
        fx.exec(QStringLiteral("update m_swiadczeniodawca set SW_Lekarz = 'lek. Jan Ząb' where SW_Id = 2"));
        fx.dm->SwCDS->refresh();
        fx.dm->SwCDS->locate(QStringLiteral("SW_Id"), 2);
        auto d = fx.open();
        QCOMPARE(d->SwEdit->toPlainText(), QStringLiteral("Przychodnia Ąę\nul. Długa 1"));
        const QTextCharFormat head = formatAt(d->SwEdit, 0);
        QVERIFY(head.fontWeight() >= QFont::Bold);
        QCOMPARE(head.fontPointSize(), 14.0);
        QCOMPARE(head.foreground().color(), QColor(255, 0, 0));
        const QTextCharFormat tail = formatAt(d->SwEdit, 13);
        QVERIFY(tail.fontWeight() < QFont::Bold);
        QCOMPARE(tail.fontPointSize(), 8.0);
        QCOMPARE(d->SwEdit->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(d->SwEdit->document()->lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QCOMPARE(d->LekarzEdit->toPlainText(), QStringLiteral("lek. Jan Ząb"));
    }

    // Escape closes nothing; the close box ends with 2 and drops the pending changes.
    // The logo's buttons are reached with Tab and pressed with Space: "Wskaż plik" asks for
    // a picture, "X" takes the logo away.
    void logoButtonsFromTheKeyboard()
    {
        EditorFixture fx;
        auto d = fx.open();
        int asked = 0;
        const QString logo = fixture(QStringLiteral("logo.png"));
        PictureOpenDialog::setChooser([&asked, logo](QWidget *) {
            ++asked;
            return logo;
        });
        auto tabTo = [&](QWidget *target) {
            focusInto(d->SwiadczeniodawcaEdit);
            for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            return QApplication::focusWidget() == target;
        };
        QVERIFY(tabTo(d->AdvGlowButton1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(asked, 1);
        QVERIFY(!fx.dm->SwCDS->fieldByName(QStringLiteral("SW_Logo")).isNull());
        QVERIFY(tabTo(d->AdvGlowButton2));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(fx.dm->SwCDS->fieldByName(QStringLiteral("SW_Logo")).isNull());
    }

    // Tab and Shift+Tab leave either formatted block as they leave every other field: the
    // focus moves on (to the edit below, back to the field before) and no tab is typed.
    void tabLeavesTheBlocks()
    {
        EditorFixture fx;
        auto d = fx.open();
        const QList<std::pair<QTextEdit *, QWidget *>> blocks{{d->SwEdit, d->REGONEdit}, {d->LekarzEdit, d->PrWykEdit}};
        for (const auto &[block, below] : blocks) {
            focusInto(block);
            const QString before = block->toPlainText();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), below);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(block));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QTRY_VERIFY(QApplication::focusWidget() != block);
            QCOMPARE(block->toPlainText(), before);
        }
    }

    void escapeAndCloseBox()
    {
        EditorFixture fx;
        auto d = fx.open();
        d->SwiadczeniodawcaEdit->selectAll();
        typeText(d->SwiadczeniodawcaEdit, QStringLiteral("Zmieniona"));
        QTest::keyClick(d.get(), Qt::Key_Escape);
        QVERIFY(d->isVisible());
        QCOMPARE(fx.dm->SwCDS->state(), dataset::State::Edit);
        d->close();
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), 2);
        QCOMPARE(fx.dm->SwCDS->state(), dataset::State::Browse);
        QCOMPARE(fx.stored(QStringLiteral("SW_NazwaSkrocona")).toString(), QStringLiteral("Gabinet Świętokrzyski - dr Ćwik"));
    }

    // A post that fails shows the error and keeps the dialog open with the user's input.
    void failingPostKeepsInput()
    {
        EditorFixture fx;
        // A trigger that refuses every change of the provider table, set up past the engine.
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QDir(fx.folder()).filePath(QStringLiteral("Morvela.nx1")).toUtf8().constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "create trigger no_update before update on m_swiadczeniodawca "
                                  "begin select raise(abort, 'zablokowane'); end", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        auto d = fx.open();
        d->SwiadczeniodawcaEdit->selectAll();
        typeText(d->SwiadczeniodawcaEdit, QStringLiteral("Nowa nazwa"));
        const int before = fx.messages.size();
        d->OkButton->click();
        QCOMPARE(fx.messages.size(), before + 1);
        QVERIFY(d->isVisible());
        QCOMPARE(fx.dm->SwCDS->state(), dataset::State::Edit);
        QCOMPARE(d->SwiadczeniodawcaEdit->text(), QStringLiteral("Nowa nazwa"));
        d->CancelButton->click();
        QCOMPARE(d->result(), 2);
    }

    void selectorsAtStart()
    {
        EditorFixture fx;
        auto d = fx.open();
        for (widgets::FontSelector *f : {d->AdvOfficeFontSelector, d->AdvOfficeFontSelector1})
            QCOMPARE(f->currentText(), QStringLiteral("Tahoma"));
        for (widgets::FontSizeSelector *s : {d->AdvOfficeFontSizeSelector, d->AdvOfficeFontSizeSelector1}) {
            QCOMPARE(s->currentText(), QStringLiteral("8"));
            QCOMPARE(s->entries().first(), QStringLiteral("8"));
            QCOMPARE(s->entries().last(), QStringLiteral("72"));
        }
        QCOMPARE(d->AdvOfficeCharacterSelector1->selectedChar(), QChar(0x00A9));
        QCOMPARE(d->AdvOfficeTextColorSelector1->selectedColor(), QColor(Qt::black));
        QCOMPARE(d->ActionList->RichEditBold1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
        QCOMPARE(d->PogrubienieButton->defaultAction(), d->ActionList->RichEditBold1);
        QCOMPARE(d->ActionList->RichEditAlignCenter1->text(), QStringLiteral("&Center"));
        QCOMPARE(d->ActionList->RichEditAlignCenter1->toolTip(), QStringLiteral("Center"));
        QCOMPARE(d->size(), QSize(489, 425));
    }

    // The doctor group's style buttons only add; the standard actions toggle and act on the
    // focused block, whichever it is; without a focused block they are disabled.
    void styleTools()
    {
        EditorFixture fx;
        auto d = fx.open();
        focusInto(d->LekarzEdit);
        typeText(d->LekarzEdit, QStringLiteral("lekarz"));
        selectAll(d->LekarzEdit);
        d->AdvGlowButton9->click();
        d->AdvGlowButton9->click();
        QVERIFY(formatAt(d->LekarzEdit, 2).fontWeight() >= QFont::Bold);

        // Caret in the doctor block: the provider group's buttons change the doctor block.
        d->PogrubienieButton->click();
        QVERIFY(formatAt(d->LekarzEdit, 2).fontWeight() < QFont::Bold);
        QTest::keyClick(d->LekarzEdit, Qt::Key_B, Qt::ControlModifier);
        QVERIFY(formatAt(d->LekarzEdit, 2).fontWeight() >= QFont::Bold);
        QTest::keyClick(d->LekarzEdit, Qt::Key_B, Qt::ControlModifier);
        QVERIFY(formatAt(d->LekarzEdit, 2).fontWeight() < QFont::Bold);
        d->RightButton->click();
        QCOMPARE(d->LekarzEdit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QVERIFY(d->ActionList->RichEditAlignRight1->isChecked());
        QVERIFY(d->SwEdit->toPlainText().isEmpty());

        // Focus in the short-name edit: the actions are off, the doctor buttons still work.
        focusInto(d->SwiadczeniodawcaEdit);
        for (QAction *a : {d->ActionList->RichEditBold1, d->ActionList->RichEditItalic1, d->ActionList->RichEditUnderline1,
                           d->ActionList->RichEditAlignLeft1, d->ActionList->RichEditAlignCenter1,
                           d->ActionList->RichEditAlignRight1})
            QVERIFY(!a->isEnabled());
        QVERIFY(d->AdvGlowButton8->isEnabled());
        d->AdvGlowButton8->click();
        d->AdvGlowButton7->click();
        QVERIFY(formatAt(d->LekarzEdit, 2).fontItalic());
        QVERIFY(formatAt(d->LekarzEdit, 2).fontUnderline());
        QVERIFY(d->SwiadczeniodawcaEdit->hasFocus()); // the buttons take no focus
    }

    // Each group's font, size, colour and character tools change their own block, wherever
    // the focus is.
    void groupToolsChangeOwnBlock()
    {
        EditorFixture fx;
        auto d = fx.open();
        focusInto(d->SwEdit);
        typeText(d->SwEdit, QStringLiteral("abc"));
        selectAll(d->SwEdit);
        focusInto(d->LekarzEdit);
        typeText(d->LekarzEdit, QStringLiteral("xyz"));
        selectAll(d->LekarzEdit);

        QVERIFY(d->AdvOfficeFontSizeSelector->pickEntry(QStringLiteral("14")));
        QCOMPARE(formatAt(d->SwEdit, 1).fontPointSize(), 14.0);
        QCOMPARE(formatAt(d->LekarzEdit, 1).fontPointSize(), 8.0);

        d->AdvOfficeTextColorSelector1->pick(15); // blue
        QCOMPARE(formatAt(d->LekarzEdit, 1).foreground().color(), QColor(0, 0, 255));
        QVERIFY(formatAt(d->SwEdit, 1).foreground().color() != QColor(0, 0, 255));

        const QString family = d->AdvOfficeFontSelector1->itemText(0);
        QVERIFY(d->AdvOfficeFontSelector1->pickEntry(family));
        QCOMPARE(formatAt(d->LekarzEdit, 1).fontFamilies().toStringList().value(0), family);

        // The eighth character, U+0090, replaces the doctor block's selection like any other;
        // the provider group's button face inserts its selected character.
        d->AdvOfficeCharacterSelector2->pick(7);
        QCOMPARE(d->LekarzEdit->toPlainText(), QString(QChar(0x90)));
        d->AdvOfficeCharacterSelector1->click();
        QCOMPARE(d->SwEdit->toPlainText(), QStringLiteral("©"));
        d->OkButton->click();
        QString lekarz = fx.stored(QStringLiteral("SW_Lekarz")).toString();
        QTextDocument doc;
        rtf::readRtf(lekarz, &doc);
        QCOMPARE(doc.toPlainText(), QString(QChar(0x90)));
    }

    // Enter in a font or size box applies the entry whose name equals the box's text,
    // letter case aside, and shows it as the list spells it; other texts apply nothing.
    void fontAndSizeBoxesTakeEnter()
    {
        EditorFixture fx;
        auto d = fx.open();
        clickInto(d->SwEdit);
        typeIntoFocus(QStringLiteral("abc"));
        press(Qt::Key_Home, Qt::ShiftModifier);
        const QString family = QStringLiteral("DejaVu Serif");
        QVERIFY2(d->AdvOfficeFontSelector->entries().contains(family), "the font must be installed");

        clickInto(d->AdvOfficeFontSelector);
        press(Qt::Key_A, Qt::ControlModifier);
        typeIntoFocus(QStringLiteral("dejavu serif"));
        QCOMPARE(formatAt(d->SwEdit, 1).fontFamilies().toStringList().value(0), QStringLiteral("Tahoma"));
        press(Qt::Key_Return);
        QCOMPARE(d->AdvOfficeFontSelector->currentText(), family);
        QCOMPARE(formatAt(d->SwEdit, 1).fontFamilies().toStringList().value(0), family);

        clickInto(d->AdvOfficeFontSizeSelector);
        press(Qt::Key_A, Qt::ControlModifier);
        typeIntoFocus(QStringLiteral("13"));
        press(Qt::Key_Enter);
        QCOMPARE(formatAt(d->SwEdit, 1).fontPointSize(), 8.0); // 13 is no entry
        press(Qt::Key_A, Qt::ControlModifier);
        typeIntoFocus(QStringLiteral("14"));
        press(Qt::Key_Enter);
        QCOMPARE(formatAt(d->SwEdit, 1).fontPointSize(), 14.0);
        QVERIFY(d->isVisible()); // Enter ended nothing
    }

    // The font list names each family once, without foundry tags, in a drop-down wide
    // enough for the longest name.
    void fontListOnceAndReadable()
    {
        EditorFixture fx;
        auto d = fx.open();
        widgets::FontSelector *box = d->AdvOfficeFontSelector1;
        const QStringList names = box->entries();
        QVERIFY(!names.isEmpty());
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
        for (const QString &name : names)
            QVERIFY2(!name.contains(QLatin1String(" [")), qPrintable(name));

        clickInto(box);
        press(Qt::Key_F4);
        QAbstractItemView *list = box->view();
        QTRY_VERIFY(list->isVisible());
        int widest = 0;
        for (const QString &name : names)
            widest = std::max(widest, list->fontMetrics().horizontalAdvance(name));
        QVERIFY2(list->viewport()->width() >= widest,
                 qPrintable(QStringLiteral("%1 < %2").arg(list->viewport()->width()).arg(widest)));
        QVERIFY(list->viewport()->width() > box->width());
        press(Qt::Key_Escape);
        QTRY_VERIFY(!list->isVisible());
        QVERIFY(d->isVisible());
    }

    // The bold button looks pressed while the selection is bold; the style buttons look
    // clearly off while no block has the focus.
    void styleButtonsShowTheirState()
    {
        EditorFixture fx;
        auto d = fx.open();
        clickInto(d->SwEdit);
        typeIntoFocus(QStringLiteral("abc"));
        press(Qt::Key_Home, Qt::ShiftModifier);
        const QImage plain = look(d->PogrubienieButton);
        press(Qt::Key_B, Qt::ControlModifier);
        QVERIFY(d->PogrubienieButton->isChecked());
        const QImage pressed = look(d->PogrubienieButton);
        QVERIFY2(warmShare(pressed) > 0.4, qPrintable(QString::number(warmShare(pressed))));
        QVERIFY(warmShare(plain) < 0.05);
        press(Qt::Key_B, Qt::ControlModifier);
        QVERIFY(!d->PogrubienieButton->isChecked());
        QCOMPARE(look(d->PogrubienieButton), plain);

        const int on = darkest(look(d->AdvGlowButton3));
        QTest::mouseClick(d->SwiadczeniodawcaEdit, Qt::LeftButton);
        QTRY_VERIFY(!d->AdvGlowButton3->isEnabled());
        const int off = darkest(look(d->AdvGlowButton3));
        QVERIFY2(on < 250 && off > 450, qPrintable(QStringLiteral("on %1, off %2").arg(on).arg(off)));
    }

    // Ctrl+B on a selection of plain and bold text makes all of it bold, whichever way it
    // was selected; on an all-bold selection it makes all of it plain.
    void boldJudgesTheWholeSelection_data()
    {
        QTest::addColumn<bool>("backwards");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }

    void boldJudgesTheWholeSelection()
    {
        QFETCH(bool, backwards);
        EditorFixture fx;
        auto d = fx.open();
        clickInto(d->SwEdit);
        typeIntoFocus(QStringLiteral("abcd"));
        press(Qt::Key_Left, Qt::ShiftModifier);
        press(Qt::Key_Left, Qt::ShiftModifier);
        press(Qt::Key_B, Qt::ControlModifier); // "ab" plain, "cd" bold
        QVERIFY(formatAt(d->SwEdit, 0).fontWeight() < QFont::Bold);
        QVERIFY(formatAt(d->SwEdit, 3).fontWeight() >= QFont::Bold);

        press(backwards ? Qt::Key_End : Qt::Key_Home);
        press(backwards ? Qt::Key_Home : Qt::Key_End, Qt::ShiftModifier);
        QVERIFY(!d->PogrubienieButton->isChecked()); // a mixed selection is not bold
        press(Qt::Key_B, Qt::ControlModifier);
        QVERIFY(allBold(d->SwEdit));
        QVERIFY(d->PogrubienieButton->isChecked());
        press(Qt::Key_B, Qt::ControlModifier);
        QVERIFY(noneBold(d->SwEdit));
    }

    // The picture dialog previews the picture under the cursor, names its file types, and
    // opens again in the folder of the picture last chosen, whatever dialog was used since.
    void pictureDialogPreviewsAndRemembersItsFolder()
    {
        EditorFixture fx;
        QTemporaryDir pictures, elsewhere;
        const QString logo = pictures.filePath(QStringLiteral("logo.png"));
        QVERIFY(QFile::copy(fixture(QStringLiteral("logo.png")), logo));
        const QString other = elsewhere.filePath(QStringLiteral("inny.txt"));
        testenv::writeFile(other, "x");
        auto d = fx.open();

        QStringList filters;
        QString previewed;
        bool pictureShown = false;
        QString sizeText;
        FileDialogDriver first([&](QFileDialog &dialog) {
            filters = dialog.nameFilters();
            auto *picture = qobject_cast<widgets::PictureFileDialog *>(&dialog);
            QVERIFY(picture);
            typeIntoFocus(logo);
            previewed = picture->previewedFile();
            pictureShown = !picture->previewLabel()->pixmap().isNull();
            sizeText = picture->previewSizeLabel()->text();
            press(Qt::Key_Return);
        });
        QTest::mouseClick(d->AdvGlowButton1, Qt::LeftButton);
        QVERIFY(first.shown);
        QVERIFY(filters.value(0).startsWith(QStringLiteral("Wszystkie obrazy (*.")));
        QVERIFY(filters.value(0).contains(QStringLiteral("*.png")));
        QVERIFY(filters.value(0).contains(QStringLiteral("*.jp2")));
        QVERIFY(filters.contains(QStringLiteral("Obrazy PNG (*.png)")));
        QVERIFY(filters.contains(QStringLiteral("Mapy bitowe (*.bmp)")));
        QVERIFY(filters.contains(QStringLiteral("Obrazy JPEG (*.jpeg *.jpg)"))
                || filters.contains(QStringLiteral("Obrazy JPEG (*.jpg *.jpeg)")));
        QCOMPARE(QFileInfo(previewed), QFileInfo(logo));
        QVERIFY(pictureShown);
        QCOMPARE(sizeText, QStringLiteral("40 x 30"));
        QVERIFY(fx.dm->SwCDS->fieldByName(QStringLiteral("SW_Logo")).asBytes().size() > 0);

        // Another open dialog of the program, used in another folder.
        pickInAnotherDialog(d.get(), other);
        const QString folder = folderOfNextDialog([&] { QTest::mouseClick(d->AdvGlowButton1, Qt::LeftButton); });
        QVERIFY(!folder.isEmpty());
        QCOMPARE(QFileInfo(folder), QFileInfo(pictures.path()));
    }
};

QTEST_MAIN(TestProviderEditor)
#include "tst_ProviderEditor.moc"
