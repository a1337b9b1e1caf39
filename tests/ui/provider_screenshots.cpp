// Draws the provider editor (new, and filled with a logo and formatted blocks), its colour
// and character drop-downs, the provider list's find dialog, a failed incremental search
// and the option menu offering to restore a hidden provider. Run under xvfb-run:
//   xvfb-run -a -s "-screen 0 1280x800x24" provider_screenshots <folder>
#include "ScreenshotSupport.h"

#include "dataset/qt/DBButton.h"
#include "dataset/qt/DBEdits.h"
#include "ui/SwiadczenodawcaFormUnit.h"
#include "widgets/FindDialog.h"
#include "widgets/OptionMenu.h"
#include "widgets/TextSelectors.h"
#include "widgets/ToolbarGroup.h"

#include <QLineEdit>
#include <QMenu>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>

namespace {

// Inserts the text at the edit's cursor with its own weight, point size and colour, then hands the
// moved cursor back to the edit so the next call continues after this text.
void write(QTextEdit *e, const QString &text, bool bold, int size, const QColor &color)
{
    QTextCharFormat f;
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setFontPointSize(size);
    f.setForeground(color);
    QTextCursor c = e->textCursor();
    c.insertText(text, f);
    e->setTextCursor(c);
}

} // namespace

int main(int argc, char *argv[])
{
    ui::Application app(argc, argv);
    const QString out = shots::setUp(app, argc, argv);

    MainFormFixture fx;
    fx.start();
    TMainForm *f = fx.form.get();
    // The program ends with 1 when a window is never exposed, before any picture of it is taken.
    if (!QTest::qWaitForWindowExposed(f))
        return 1;
    shots::loadSampleData(fx);

    {
        TSwiadczeniodawcaForm d(f);
        // append runs before the editor is shown, so it opens on a new empty provider; the second
        // editor below uses edit on the current one instead.
        fx.dm->SwCDS->append();
        d.show();
        if (!QTest::qWaitForWindowExposed(&d))
            return 1;
        shots::save(&d, out + QStringLiteral("/provider-editor-new.png"));
        d.CancelButton->click();
    }
    {
        TSwiadczeniodawcaForm d(f);
        fx.dm->SwCDS->edit();
        d.show();
        if (!QTest::qWaitForWindowExposed(&d))
            return 1;
        d.SWView->loadFromFile(testenv::fixturePath(QStringLiteral("picture/logo.jp2")));
        d.SwEdit->clear();
        write(d.SwEdit, QStringLiteral("Gabinet Świętokrzyski"), true, 12, QColor(0, 0, 128));
        // Inserting through the cursor copy changes the document itself, starting a second
        // paragraph that the next write fills.
        d.SwEdit->textCursor().insertBlock();
        write(d.SwEdit, QStringLiteral("ul. Długa 1, 25-001 Kielce ©"), false, 8, Qt::black);
        d.LekarzEdit->clear();
        write(d.LekarzEdit, QStringLiteral("lek. med. Józef Ćwik"), true, 10, Qt::black);
        d.LekarzEdit->textCursor().insertBlock();
        write(d.LekarzEdit, QStringLiteral("specjalista chorób wewnętrznych"), false, 8, QColor(128, 0, 0));
        d.DomysqlnyNFZEdit->setCurrentIndex(13);
        d.LekarzEdit->setFocus();
        shots::save(&d, out + QStringLiteral("/provider-editor-filled.png"));

        // A drop-down blocks while open: grab and close it from a timer.
        auto grabDropDown = [&](QToolButton *b, const QString &name) {
            // The button, name and folder are copied into the lambda; closing the menu ends
            // showMenu, which blocks while the menu is open, so grabDropDown returns. The grabbed
            // area starts 120 pixels left of and 30 above the button and is 360 by 170.
            QTimer::singleShot(300, [b, name, out] {
                shots::saveScreenArea(QRect(b->mapToGlobal(QPoint(-120, -30)), QSize(360, 170)), out + name);
                b->menu()->close();
            });
            b->showMenu();
        };
        grabDropDown(d.AdvOfficeTextColorSelector, QStringLiteral("/provider-colour-dropdown.png"));
        grabDropDown(d.AdvOfficeCharacterSelector2, QStringLiteral("/provider-character-dropdown.png"));
        d.CancelButton->click();
    }

    // A search text that matches no provider, cleared again once the picture is taken.
    f->FindSwEdit->setText(QStringLiteral("xyz"));
    shots::save(f, out + QStringLiteral("/provider-search-not-found.png"));
    f->FindSwEdit->clear();

    f->SwNavigatorBtnSearch();
    f->SwAGFD->textEdit()->setText(QStringLiteral("Gabinet"));
    if (!QTest::qWaitForWindowExposed(f->SwAGFD))
        return 1;
    shots::save(f->SwAGFD, out + QStringLiteral("/provider-find-dialog.png"));
    f->SwAGFD->close();

    // Hidden providers are shown before provider 2 is made inactive in the table; reopening the
    // list reads that change before the option menu is opened.
    f->Pokazujusunietych1->trigger();
    fx.exec(QStringLiteral("update m_swiadczeniodawca set SW_Active = false where SW_Id = 2"));
    fx.dm->SwCDS->close();
    fx.dm->SwCDS->open();
    const QPoint at = f->SwiadczeniodawcyATB->mapToGlobal(QPoint(0, f->SwiadczeniodawcyATB->height()));
    // popup does not block, unlike showMenu above, so the wait lets the menu appear before the
    // screen area from the window's top, 330 pixels high, is grabbed.
    f->SwPM->popup(at);
    QTest::qWait(300);
    shots::saveScreenArea(QRect(f->geometry().topLeft(), QSize(f->width(), 330)), out + QStringLiteral("/provider-menu-restore.png"));
    f->SwPM->close();
    return 0;
}
