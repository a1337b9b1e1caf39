// The office-style controls: option-menu captions and drawing, the status bar's panels
// and clicks, the file-name edit, the glow button's enabled report, the toolbar pager's
// caption bar, the group's option menu and floating, the round button and the splash.
#include "widgets/FileNameEdit.h"
#include "widgets/GlowButton.h"
#include "widgets/ImageList.h"
#include "widgets/OfficeStatusBar.h"
#include "widgets/OfficeStyle.h"
#include "widgets/OptionMenu.h"
#include "widgets/RoundButton.h"
#include "widgets/SplashScreen.h"
#include "widgets/ToolbarGroup.h"
#include "widgets/ToolbarPager.h"
#include "widgets/CaptionButton.h"
#include "widgets/WindowActivation.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace {

// Renders one menu item of `menu` as the menu draws it.
QImage renderItem(QMenu *menu, QAction *action, bool enabled)
{
    // The action's enabled state is set to match the flag passed in. The option's state is still
    // set explicitly below.
    action->setEnabled(enabled);
    QStyleOptionMenuItem opt;
    // initFrom copies the palette, font and other settings from the menu; the state it copies is
    // then overwritten.
    opt.initFrom(menu);
    opt.text = action->text();
    opt.menuItemType = QStyleOptionMenuItem::Normal;
    opt.checkType = action->isCheckable() ? QStyleOptionMenuItem::NonExclusive : QStyleOptionMenuItem::NotCheckable;
    opt.checked = action->isChecked();
    opt.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
    // The size comes from the style for this item's text, so multi-line captions can be compared
    // by width and height.
    const QSize size = menu->style()->sizeFromContents(QStyle::CT_MenuItem, &opt, QSize(), menu);
    opt.rect = QRect(QPoint(0, 0), size);
    QImage image(size, QImage::Format_ARGB32);
    // The white background means that darkestIn measures only the ink the style draws.
    image.fill(Qt::white);
    QPainter p(&image);
    // The style is the application style installed by initTestCase.
    menu->style()->drawControl(QStyle::CE_MenuItem, &opt, &p, menu);
    return image;
}

// Lowest sum of colour channels in a band of rows: how dark the darkest ink there is.
int darkestIn(const QImage &image, int top, int bottom, int left)
{
    // The start value is the largest possible sum, 765, so any pixel lowers it. An empty band
    // therefore returns 765.
    int darkest = 255 * 3;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            darkest = std::min(darkest, c.red() + c.green() + c.blue());
        }
    return darkest;
}

} // namespace

class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    // The office style is applied once, before any test, so every rendering and layout below uses
    // it.
    void initTestCase() { widgets::office::apply(*qApp); }

    void optionCaptionSplitsOnBackslashN_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("parts");
        // A caption without the marker comes back as a single part.
        QTest::newRow("title only") << QStringLiteral("Pokazuj ukrytych") << QStringList{QStringLiteral("Pokazuj ukrytych")};
        // In the source "\\n" is a backslash followed by n, and that two-character marker is what
        // splits the caption.
        QTest::newRow("one line") << QStringLiteral("Drukuj ramki\\npozwala określić")
                                  << QStringList{QStringLiteral("Drukuj ramki"), QStringLiteral("pozwala określić")};
        // Text after a marker keeps its leading blank.
        QTest::newRow("two lines, leading blank kept")
            << QStringLiteral("Linie\\n pierwsza\\ndruga")
            << QStringList{QStringLiteral("Linie"), QStringLiteral(" pierwsza"), QStringLiteral("druga")};
        // An actual newline character does not split the caption.
        QTest::newRow("a real line break is no marker")
            << QStringLiteral("a\nb") << QStringList{QStringLiteral("a\nb")};
    }
    void optionCaptionSplitsOnBackslashN()
    {
        QFETCH(QString, caption);
        QFETCH(QStringList, parts);
        QCOMPARE(widgets::OptionMenu::splitCaption(caption), parts);
    }

    void optionItemGrowsWithItsLinesAndGreysAllOfThemWhenDisabled()
    {
        widgets::OptionMenu menu;
        QAction *one = menu.addOption(QStringLiteral("Tytuł\\nopis"));
        // The second option has a third and longer line, so its item must be both taller and
        // wider.
        QAction *two = menu.addOption(QStringLiteral("Tytuł\\nopis\\nponiżej jeszcze jedna, dłuższa linia opisu"));
        const QImage a = renderItem(&menu, one, true);
        const QImage b = renderItem(&menu, two, true);
        QVERIFY(b.height() > a.height());
        QVERIFY(b.width() > a.width());
        // Enabled: the title and the lines under it are drawn in dark ink. Disabled: no
        // part of the item keeps that ink.
        const int titleBottom = QFontMetrics(widgets::office::baseFont()).height() + 4;
        // A channel sum below 300 counts as dark ink; black sums to 0. The disabled checks require
        // every pixel to stay above 400, which means light grey or paler.
        QVERIFY(darkestIn(b, 0, titleBottom, 26) < 300);
        QVERIFY(darkestIn(b, titleBottom + 2, b.height(), 26) < 400);
        const QImage off = renderItem(&menu, two, false);
        QVERIFY(darkestIn(off, 0, titleBottom, 26) > 400);
        QVERIFY(darkestIn(off, titleBottom + 2, off.height(), 26) > 400);
    }

    void automaticTickTogglesBeforeTheHandlerAndCodeRunsNoHandler()
    {
        widgets::OptionMenu menu;
        // With true, the option ticks and unticks itself when triggered.
        QAction *tick = menu.addOption(QStringLiteral("Drukuj ramki w recepcie\\nopis"), true);
        tick->setChecked(true);
        QList<bool> seen;
        connect(tick, &QAction::triggered, this, [&] { seen << tick->isChecked(); });
        tick->trigger();
        tick->trigger();
        // Starting from checked, the handler sees false and then true. The state has already
        // flipped when triggered is delivered.
        QCOMPARE(seen, (QList<bool>{false, true}));
        // setChecked from code does not emit triggered, so the handler does not run.
        tick->setChecked(false);
        QCOMPARE(seen.size(), 2);
    }

    void statusBarPanels()
    {
        widgets::ImageList images;
        // Three 16 by 16 icons (red, green, blue) take image indices 0 to 2.
        for (QColor c : {Qt::red, Qt::green, Qt::blue}) {
            QPixmap pm(16, 16);
            pm.fill(c);
            images.add(QIcon(pm));
        }
        widgets::OfficeStatusBar bar;
        bar.setImages(&images);
        bar.resize(600, 23);
        const int text = bar.addTextPanel();
        const int image = bar.addImagePanel();
        // The last panel is created with a width of 50, which the check below treats as its
        // minimum.
        const int link = bar.addTextPanel(50);
        // The link's href "mmm" is what anchorClicked must report later.
        bar.setPanelText(link, QStringLiteral("<a href=\"mmm\">http:\\\\www.example.pl</a>"));
        // Index 2 selects the blue icon.
        bar.setPanelImageIndex(image, 2);
        bar.setPanelHint(image, QStringLiteral("Nie można określić"), QStringLiteral("Notatka"));
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));

        // a text panel follows its text
        bar.setPanelText(text, QStringLiteral("wer.: 1"));
        // QTRY is used because the panel's width changes only after the layout runs.
        QTRY_VERIFY(bar.panelWidget(text)->width() > 0);
        const int narrow = bar.panelWidget(text)->width();
        bar.setPanelText(text, QStringLiteral("wer.: 1.0.0.1 i jeszcze dłuższy tekst"));
        QTRY_VERIFY(bar.panelWidget(text)->width() > narrow);
        // the last panel takes the rest, at least its width
        QTRY_VERIFY(bar.panelWidget(link)->width() > 100);
        // picture and hint
        QCOMPARE(bar.panelImageIndex(image), 2);
        auto *button = qobject_cast<QToolButton *>(bar.panelWidget(image));
        // A blue centre pixel confirms that the button shows image 2.
        QCOMPARE(button->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::blue));
        QVERIFY(button->toolTip().contains(QStringLiteral("Nie można określić")));
        QVERIFY(button->toolTip().contains(QStringLiteral("Notatka")));
        QCOMPARE(bar.panelHintTitle(image), QStringLiteral("Nie można określić"));

        // a click on a panel reports its index; a click on the link also reports the target
        QSignalSpy panels(&bar, &widgets::OfficeStatusBar::panelClicked);
        QSignalSpy anchors(&bar, &widgets::OfficeStatusBar::anchorClicked);
        QTest::mouseClick(bar.panelWidget(image), Qt::LeftButton);
        QCOMPARE(panels.count(), 1);
        QCOMPARE(panels.at(0).at(0).toInt(), image);
        auto *label = qobject_cast<QLabel *>(bar.panelWidget(link));
        // The link text is coloured through an inline style.
        QVERIFY(label->text().contains(QStringLiteral("color:#0000ff")));
        // The click point is 10 pixels into the label's contents at half height, so it lands on
        // the link text.
        const QPoint onLink(label->contentsRect().left() + 10, label->height() / 2);
        QTest::mouseClick(label, Qt::LeftButton, {}, onLink);
        QCOMPARE(panels.count(), 2);
        QCOMPARE(panels.at(1).at(0).toInt(), link);
        // QTRY is used because anchorClicked may arrive after the click returns.
        QTRY_COMPARE(anchors.count(), 1);
        QCOMPARE(anchors.at(0).at(0).toString(), QStringLiteral("mmm"));
    }

    void fileNameEdit_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("dialogFilter");
        // The filter is a list of "description|pattern" pairs. The dialog form writes each pair as
        // "description (pattern)".
        QTest::newRow("one entry") << QStringLiteral("Szablony wydruku [*.fr3]|*.fr3")
                                   << QStringLiteral("Szablony wydruku [*.fr3] (*.fr3)");
        // Patterns separated by ";" become separated by spaces, and pairs are joined with ";;".
        QTest::newRow("two entries, two patterns")
            << QStringLiteral("Obrazy|*.png;*.jpg|Wszystkie|*.*")
            << QStringLiteral("Obrazy (*.png *.jpg);;Wszystkie (*.*)");
    }
    void fileNameEdit()
    {
        QFETCH(QString, filter);
        QFETCH(QString, dialogFilter);
        QCOMPARE(widgets::FileNameEdit::dialogFilter(filter), dialogFilter);

        widgets::FileNameEdit edit;
        edit.setEmptyText(QStringLiteral("domyślny szablon: recepta02.fr3"));
        // The trailing "|" does not appear in the button's tooltip.
        edit.setButtonHint(QStringLiteral("Wybierz szablon|"));
        QCOMPARE(edit.button()->toolTip(), QStringLiteral("Wybierz szablon"));
        QCOMPARE(edit.lineEdit()->placeholderText(), QStringLiteral("domyślny szablon: recepta02.fr3"));
        QSignalSpy changed(&edit, &widgets::FileNameEdit::textChanged);
        edit.setText(QStringLiteral("recepta02.fr3"));
        edit.setText(QString());
        // Clearing the text also emits textChanged, carrying an empty string.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toString(), QString());
    }

    void glowButtonReportsOnlyItsOwnEnabledChanges()
    {
        QWidget group;
        auto *button = widgets::GlowButton::large(QStringLiteral("Modyfikuj"), QIcon(), &group);
        QSignalSpy spy(button, &widgets::GlowButton::enabledChanged);
        button->setEnabled(false);
        // Setting the same state again must not emit a second time.
        button->setEnabled(false);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        button->setEnabled(true);
        QCOMPARE(spy.count(), 2);
        // A disabled group greys the button but does not change the button's own state.
        group.setEnabled(false);
        // A disabled parent makes isEnabled() false, but the button's own state is not changed and
        // no signal is emitted.
        QVERIFY(!button->isEnabled());
        group.setEnabled(true);
        QCOMPARE(spy.count(), 2);
    }

    void pagerCaptionBar()
    {
        // The window is frameless, so the pager's caption bar carries the window buttons and the
        // double-click behaviour.
        QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
        auto *pager = new widgets::ToolbarPager(&window);
        pager->setCaption(QStringLiteral("Morvela - seryjne drukowanie recept"));
        const int page = pager->addPage(QStringLiteral("Zarządzanie"));
        pager->addGroup(page, new widgets::ToolbarGroup(QStringLiteral("Świadczeniodawcy")));
        window.resize(871, 300);
        pager->resize(871, 149);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The pager keeps the 149-pixel height it was given.
        QCOMPARE(pager->height(), 149);
        QCOMPARE(pager->pageCaption(0), QStringLiteral("Zarządzanie"));
        // the round button sits at the top left, 45 by 45
        QCOMPARE(pager->menuButton()->geometry(), QRect(4, 2, 45, 45));
        // caption buttons at the right end, in the order minimise, maximise, close
        auto *close = pager->captionButton(widgets::CaptionButton::Close);
        auto *max = pager->captionButton(widgets::CaptionButton::Maximise);
        // right() is left + width - 1, so 868 leaves a 2-pixel margin inside the 871-pixel window.
        QCOMPARE(close->geometry().right(), 871 - 3);
        QVERIFY(max->x() < close->x());
        // a double click on the caption bar maximises, a second one restores
        const QPoint onCaption(600, 10);
        // The point must fall on empty caption bar, not on a child, so that the double click
        // reaches the pager itself.
        QVERIFY(!pager->childAt(onCaption));
        QTest::mouseDClick(pager, Qt::LeftButton, {}, onCaption);
        QTRY_VERIFY(window.isMaximized());
        QTest::mouseDClick(pager, Qt::LeftButton, {}, onCaption);
        QTRY_VERIFY(!window.isMaximized());
        QTest::mouseClick(close, Qt::LeftButton);
        // The close button closes the whole window.
        QTRY_VERIFY(!window.isVisible());
    }

    void groupOptionMenuAndFloating()
    {
        QWidget page;
        auto *layout = new QHBoxLayout(&page);
        auto *first = new widgets::ToolbarGroup(QStringLiteral("Świadczeniodawcy"));
        auto *second = new widgets::ToolbarGroup(QStringLiteral("Recepty"));
        layout->addWidget(first);
        layout->addWidget(second);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // without a menu the option button is off; with one it opens the menu
        QVERIFY(!first->optionButton()->isEnabled());
        widgets::OptionMenu menu;
        menu.addOption(QStringLiteral("Pokazuj ukrytych\\nopis"), true);
        first->setOptionMenu(&menu);
        QVERIFY(first->optionButton()->isEnabled());
        bool shown = false;
        connect(&menu, &QMenu::aboutToShow, this, [&] {
            shown = true;
            // The queued close shuts the menu once it is up, so click() does not wait on it.
            QTimer::singleShot(0, &menu, &QMenu::close);
        });
        first->optionButton()->click();
        QVERIFY(shown);
        // floated off and put back, the group returns to its place
        first->setFloating(true);
        QVERIFY(first->isWindow());
        // Floating takes the group out of the layout, so second moves to index 0.
        QCOMPARE(layout->indexOf(second), 0);
        first->close(); // closing the floating group docks it
        QVERIFY(!first->isFloating());
        QCOMPARE(first->parentWidget(), &page);
        // Once docked, the group is back in the layout at index 0, ahead of second.
        QCOMPARE(layout->indexOf(first), 0);
    }

    // One drag of the caption strip carries the group off the page and on to where the
    // mouse is released; the mouse is free again afterwards. The events go through the
    // window, as the system delivers them.
    void draggedGroupFollowsTheMouseToTheRelease()
    {
        QWidget page;
        auto *layout = new QHBoxLayout(&page);
        auto *first = new widgets::ToolbarGroup(QStringLiteral("Recepty"));
        first->addWidget(widgets::GlowButton::large(QStringLiteral("Nowa pula"), QIcon()));
        auto *second = new widgets::ToolbarGroup(QStringLiteral("Drukowanie"));
        layout->addWidget(first);
        layout->addWidget(second);
        page.resize(400, 110);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QWindow *window = page.windowHandle();
        // The grip point is 8 pixels above the group's bottom edge.
        const QPoint grip(first->width() / 3, first->height() - 8); // on the caption strip
        const QPoint start = first->mapTo(&page, grip);
        // Events sent to the QWindow go through Qt's normal delivery, not straight to a chosen
        // widget.
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        QPoint at = start;
        for (int step = 1; step <= 10; ++step) {
            // There are ten moves of (15, 25) each, so the last move is at start + (150, 250).
            at = start + QPoint(step * 15, step * 25);
            QTest::mouseMove(window, at);
        }
        QVERIFY(first->isFloating());
        // The floating group's top left equals the global mouse position minus the grip, so the
        // grip point stays under the cursor.
        QCOMPARE(first->pos(), page.mapToGlobal(at) - grip);
        const QPoint end = at + QPoint(40, 10);
        QTest::mouseRelease(window, Qt::LeftButton, {}, end);
        // The release position still moves the group, to end minus the grip.
        QCOMPARE(first->pos(), page.mapToGlobal(end) - grip);
        // No widget may keep the mouse grab after the release.
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
        QTest::mouseMove(window, end + QPoint(30, 30));
        // Moves after the release leave the group where it was.
        QCOMPARE(first->pos(), page.mapToGlobal(end) - grip);
        first->setFloating(false);
        QCOMPARE(layout->indexOf(first), 0);
    }

    void roundButtonTellsDoubleClickFromClick()
    {
        widgets::RoundButton button;
        QMenu menu;
        menu.addAction(QStringLiteral("Zakończ"));
        button.setMenu(&menu);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        int opened = 0;
        connect(&menu, &QMenu::aboutToShow, this, [&] {
            ++opened;
            QTimer::singleShot(0, &menu, &QMenu::close);
        });
        QSignalSpy doubles(&button, &widgets::RoundButton::doubleClicked);
        const QPoint centre = button.rect().center();
        QTest::mousePress(&button, Qt::LeftButton, {}, centre);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, centre);
        // A press and release followed by a double click counts as one double click. The wait goes
        // past the interval so that any pending single-click handling would have run.
        QTest::mouseDClick(&button, Qt::LeftButton, {}, centre);
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        QCOMPARE(doubles.count(), 1);
        // The double click must not open the menu.
        QCOMPARE(opened, 0);
        QTest::mouseClick(&button, Qt::LeftButton, {}, centre);
        // A single click opens the menu only after a delay, so QTRY is used.
        QTRY_COMPARE(opened, 1);
        // the corners are outside the round button
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        QCOMPARE(opened, 1);
    }

    void bringToFrontRestoresAMinimisedWindow()
    {
        QWidget window;
        window.resize(200, 100);
        window.showMinimized();
        QTRY_VERIFY(window.isMinimized());
        // bringToFront must take the window out of the minimised state and leave it visible.
        widgets::bringToFront(&window);
        QTRY_VERIFY(!window.isMinimized());
        QVERIFY(window.isVisible());
    }

    void splashIsCentredOnTopAndCloses()
    {
        QPixmap picture(300, 200);
        picture.fill(Qt::darkBlue);
        // The QPointer becomes null once the splash is deleted, which the last check relies on.
        QPointer<widgets::SplashScreen> splash = new widgets::SplashScreen(picture, QStringLiteral("wer. 1.0.0.1"));
        // The splash stays above other windows.
        QVERIFY(splash->windowFlags() & Qt::WindowStaysOnTopHint);
        splash->showCentered();
        QVERIFY(QTest::qWaitForWindowExposed(splash));
        // The splash is shown at 600 by 400, twice the picture's size in each direction.
        QCOMPARE(splash->size(), QSize(600, 400));
        QCOMPARE(splash->geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
        // QTRY waits until the window opacity reaches 1.0.
        QTRY_COMPARE(splash->windowOpacity(), 1.0);
        const QImage shot = splash->grab().toImage();
        // The centre pixel of the grab must be the picture's colour.
        QCOMPARE(shot.pixelColor(300, 200), QColor(Qt::darkBlue));
        splash->finish();
        // finish() ends with the splash deleted, so the pointer becomes null.
        QTRY_VERIFY(splash.isNull());
    }
};

// QTEST_MAIN creates the QApplication that initTestCase styles and that every widget here needs.
QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
