// Draws the provider editor (new, and filled with a logo and formatted blocks), its colour
// and character drop-downs, the provider list's find dialog, a failed incremental search
// and the option menu offering to restore a hidden provider. Run under xvfb-run:
//   xvfb-run -a -s "-screen 0 1280x800x24" provider_screenshots <folder>
#include "MainFormFixture.h"

#include "dataset/CachedDataSet.h"
#include "dataset/qt/DBButton.h"
#include "dataset/qt/DBEdits.h"
#include "ui/Application.h"
#include "ui/SwiadczenodawcaFormUnit.h"
#include "widgets/FindDialog.h"
#include "widgets/OfficeStyle.h"
#include "widgets/OptionMenu.h"
#include "widgets/TextSelectors.h"
#include "widgets/ToolbarGroup.h"

#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTextCursor>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

void save(QWidget *w, const QString &path)
{
    QTest::qWait(300);
    w->grab().save(path);
}

void saveScreenArea(const QRect &area, const QString &path)
{
    QTest::qWait(400);
    QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
}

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
    QApplication::setApplicationDisplayName(QStringLiteral("Morvela - seryjne drukowanie recept"));
    widgets::office::apply(app);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    MainFormFixture fx;
    fx.start();
    TMainForm *f = fx.form.get();
    if (!QTest::qWaitForWindowExposed(f))
        return 1;
    fx.insertSampleData();
    fx.dm->SwCDS->close();
    fx.dm->SwCDS->open();

    {
        TSwiadczeniodawcaForm d(f);
        fx.dm->SwCDS->append();
        d.show();
        QTest::qWaitForWindowExposed(&d);
        save(&d, out + QStringLiteral("/provider-editor-new.png"));
        d.CancelButton->click();
    }
    {
        TSwiadczeniodawcaForm d(f);
        fx.dm->SwCDS->edit();
        d.show();
        QTest::qWaitForWindowExposed(&d);
        d.SWView->loadFromFile(testenv::fixturePath(QStringLiteral("picture/logo.jp2")));
        d.SwEdit->clear();
        write(d.SwEdit, QStringLiteral("Gabinet Świętokrzyski"), true, 12, QColor(0, 0, 128));
        d.SwEdit->textCursor().insertBlock();
        write(d.SwEdit, QStringLiteral("ul. Długa 1, 25-001 Kielce ©"), false, 8, Qt::black);
        d.LekarzEdit->clear();
        write(d.LekarzEdit, QStringLiteral("lek. med. Józef Ćwik"), true, 10, Qt::black);
        d.LekarzEdit->textCursor().insertBlock();
        write(d.LekarzEdit, QStringLiteral("specjalista chorób wewnętrznych"), false, 8, QColor(128, 0, 0));
        d.DomysqlnyNFZEdit->setCurrentIndex(13);
        d.LekarzEdit->setFocus();
        save(&d, out + QStringLiteral("/provider-editor-filled.png"));

        // A drop-down blocks while open: grab and close it from a timer.
        auto grabDropDown = [&](QToolButton *b, const QString &name) {
            QTimer::singleShot(300, [b, name, out] {
                saveScreenArea(QRect(b->mapToGlobal(QPoint(-120, -30)), QSize(360, 170)), out + name);
                b->menu()->close();
            });
            b->showMenu();
        };
        grabDropDown(d.AdvOfficeTextColorSelector, QStringLiteral("/provider-colour-dropdown.png"));
        grabDropDown(d.AdvOfficeCharacterSelector2, QStringLiteral("/provider-character-dropdown.png"));
        d.CancelButton->click();
    }

    f->FindSwEdit->setText(QStringLiteral("xyz"));
    save(f, out + QStringLiteral("/provider-search-not-found.png"));
    f->FindSwEdit->clear();

    f->SwNavigatorBtnSearch();
    f->SwAGFD->textEdit()->setText(QStringLiteral("Gabinet"));
    QTest::qWaitForWindowExposed(f->SwAGFD);
    save(f->SwAGFD, out + QStringLiteral("/provider-find-dialog.png"));
    f->SwAGFD->close();

    f->Pokazujusunietych1->trigger();
    fx.exec(QStringLiteral("update m_swiadczeniodawca set SW_Active = false where SW_Id = 2"));
    fx.dm->SwCDS->close();
    fx.dm->SwCDS->open();
    const QPoint at = f->SwiadczeniodawcyATB->mapToGlobal(QPoint(0, f->SwiadczeniodawcyATB->height()));
    f->SwPM->popup(at);
    QTest::qWait(300);
    saveScreenArea(QRect(f->geometry().topLeft(), QSize(f->width(), 330)), out + QStringLiteral("/provider-menu-restore.png"));
    f->SwPM->close();
    return 0;
}
