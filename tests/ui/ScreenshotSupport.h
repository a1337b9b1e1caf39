#pragma once
// What the screenshot programs share: the application set up as the program sets it up,
// the folder the pictures go to, saving a window or an area of the screen, and the main
// window started on a few providers and numbers.
#include "MainFormFixture.h"

#include "dataset/CachedDataSet.h"
#include "ui/Application.h"
#include "widgets/OfficeStyle.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace shots {

// The program's style on the application; the folder named on the command line (the
// current one when none is named).
inline QString setUp(ui::Application &app, int argc, char *argv[])
{
    widgets::office::apply(app);
    return argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
}

// The widget as it draws itself, once pending paints are through.
inline void save(QWidget *w, const QString &path)
{
    QTest::qWait(300);
    w->grab().save(path);
}

// An area of the screen, with whatever lies over the window (an open menu).
inline void saveScreenArea(const QRect &area, const QString &path)
{
    QTest::qWait(400);
    QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
}

// The sample providers and numbers stored and the provider list read again.
inline void loadSampleData(MainFormFixture &fx)
{
    fx.insertSampleData();
    fx.dm->SwCDS->close();
    fx.dm->SwCDS->open();
}

} // namespace shots
