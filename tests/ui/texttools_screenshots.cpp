// Draws the provider editor with bold text selected (its bold button shown pressed), the
// picture open dialog with its preview, and a toolbar group dragged off to float. Run on a
// display with a window manager:
//   texttools_screenshots <folder>
#include "ScreenshotSupport.h"

#include "dataset/qt/DBButton.h"
#include "dataset/qt/DBEdits.h"
#include "ui/SwiadczenodawcaFormUnit.h"
#include "widgets/GlowButton.h"
#include "widgets/TextSelectors.h"
#include "widgets/ToolbarGroup.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

int main(int argc, char *argv[])
{
    ui::Application app(argc, argv);
    const QString out = shots::setUp(app, argc, argv);

    MainFormFixture fx;
    fx.start();
    TMainForm *f = fx.form.get();
    if (!QTest::qWaitForWindowExposed(f))
        return 1;
    shots::loadSampleData(fx);

    // A folder of pictures: the fixtures and a larger logo drawn from the splash picture.
    QTemporaryDir pictures;
    for (const QString &name : QDir(testenv::fixturePath(QStringLiteral("picture"))).entryList(QDir::Files))
        QFile::copy(testenv::fixturePath(QStringLiteral("picture/") + name), pictures.filePath(name));
    {
        QImage logo(300, 200, QImage::Format_ARGB32);
        logo.fill(Qt::white);
        QPainter p(&logo);
        QSvgRenderer(QStringLiteral(":/splash.svg")).render(&p);
        p.end();
        logo.save(pictures.filePath(QStringLiteral("logo-gabinet.png")));
    }

    {
        TSwiadczeniodawcaForm d(f);
        fx.dm->SwCDS->edit();
        d.show();
        if (!QTest::qWaitForWindowActive(&d))
            return 1;
        d.SwEdit->clear();
        d.SwEdit->setFocus();
        QTest::qWait(100);
        for (QChar ch : QStringLiteral("Gabinet Świętokrzyski")) {
            QTest::sendKeyEvent(QTest::Press, QApplication::focusWidget(), Qt::Key_unknown, QString(ch), {});
            QTest::sendKeyEvent(QTest::Release, QApplication::focusWidget(), Qt::Key_unknown, QString(ch), {});
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::ControlModifier);
        shots::save(&d, out + QStringLiteral("/provider-editor-bold-selected.png"));

        // The logo's "Wskaż plik" reached with Tab from the short name.
        d.SwiadczeniodawcaEdit->setFocus();
        for (int i = 0; i < 40 && QApplication::focusWidget() != d.AdvGlowButton1; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        shots::save(&d, out + QStringLiteral("/provider-editor-logo-button-focus.png"));

        // The font list, opened from the keyboard.
        QTest::mouseClick(d.AdvOfficeFontSelector->lineEdit(), Qt::LeftButton);
        QTest::qWait(100);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
        QTest::qWait(200);
        shots::saveScreenArea(QRect(d.mapToGlobal(QPoint(0, 0)), QSize(d.width() + 100, d.height())),
                              out + QStringLiteral("/provider-font-dropdown.png"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        d.SwEdit->setFocus();

        // The picture dialog, the name of a logo typed into it.
        auto *poll = new QTimer(&d);
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !QApplication::focusWidget())
                return;
            poll->stop();
            dialog->setDirectory(pictures.path());
            QTest::qWait(300);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("logo-gabinet.png"));
            QTest::qWait(600);
            dialog->grab().save(out + QStringLiteral("/provider-picture-dialog.png"));
            dialog->reject();
        });
        poll->start(100);
        QTest::mouseClick(d.AdvGlowButton1, Qt::LeftButton);
        d.CancelButton->click();
    }

    // A group dragged off the toolbar by its caption strip, released below the page.
    widgets::ToolbarGroup *group = f->ReceptyATB;
    QWindow *window = f->windowHandle();
    const QPoint press = group->mapTo(f, QPoint(group->width() / 3, group->height() - 8));
    QTest::mousePress(window, Qt::LeftButton, {}, press);
    for (int step = 1; step <= 12; ++step)
        QTest::mouseMove(window, press + QPoint(step * 12, step * 22), 20);
    const QPoint release = press + QPoint(12 * 12, 12 * 22);
    QTest::mouseRelease(window, Qt::LeftButton, {}, release);
    QTest::qWait(300);
    shots::saveScreenArea(QRect(f->geometry().topLeft(), QSize(f->width(), 480)),
                          out + QStringLiteral("/main-toolbar-group-floating.png"));
    group->setFloating(false);
    return 0;
}
