// The confirmation that marks numbers as used takes no click and no key for its first half
// second on the screen (a click or key meant for the window that stood there before), and
// then answers to OK, Cancel and Enter as any box does. A key held down from the window
// before never answers it: its repeats are dropped, and it counts once released and pressed
// again.
#include "ui/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Enter as the window system delivers it: pressed or released, and whether a held key repeats.
void enter(QWidget *to, QEvent::Type type, bool autoRepeat)
{
    QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), autoRepeat);
    QApplication::sendEvent(to, &key);
}

// The key events that reach a widget past the box's own filter.
class KeysReaching : public QObject {
public:
    QList<QEvent::Type> seen;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            seen << event->type();
        return false;
    }
};

} // namespace

class TestMessageBox : public QObject {
    Q_OBJECT

    // Runs hands on the box once it is on the screen, and returns the box's answer.
    static int confirm(const std::function<void(QMessageBox &)> &hands)
    {
        QTimer::singleShot(0, [hands] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QVERIFY(QTest::qWaitForWindowExposed(box));
            hands(*box);
            if (box->isVisible()) // a failed check must not leave the test waiting
                box->done(QMessageBox::Cancel);
        });
        return ui::confirmation(QStringLiteral("Czy recepty zostały wydrukowane poprawnie?"),
                                QStringLiteral("potwierdzenie"));
    }

private slots:
    void inputIsIgnoredAtFirst_data()
    {
        QTest::addColumn<bool>("byMouse");
        QTest::newRow("a click on OK") << true;
        QTest::newRow("Enter") << false;
    }
    void inputIsIgnoredAtFirst()
    {
        QFETCH(bool, byMouse);
        QElapsedTimer sinceAsked; // the box comes up after this, so the guard ends later
        sinceAsked.start();
        qint64 enabledAfter = -1;
        const int answer = confirm([&](QMessageBox &box) {
            QAbstractButton *ok = box.button(QMessageBox::Ok);
            QVERIFY(!ok->isEnabled() && !box.button(QMessageBox::Cancel)->isEnabled());
            if (byMouse)
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                QTest::keyClick(&box, Qt::Key_Return);
            QTest::keyClick(&box, Qt::Key_Escape);
            QVERIFY2(box.isVisible(), "the box took input at once");
            QTRY_VERIFY(ok->isEnabled());
            enabledAfter = sinceAsked.elapsed();
            QVERIFY(box.isVisible());
            QVERIFY(ok->hasFocus());
            QTest::keyClick(&box, Qt::Key_Return); // a deliberate answer
        });
        QCOMPARE(answer, ui::kOk);
        QVERIFY2(enabledAfter >= ui::kConfirmationGuardMs, qPrintable(QString::number(enabledAfter)));
    }

    // Enter held down from the window before: its press came while the box guarded or
    // before the box was there at all, its repeats go on after the guard, to the focused
    // OK or to the box itself. Neither they nor its release answer; pressed again, it does.
    void heldKeyCountsOnlyPressedAgain_data()
    {
        QTest::addColumn<bool>("pressedWhileGuarding");
        QTest::addColumn<bool>("repeats");
        QTest::addColumn<bool>("toBox");
        QTest::newRow("pressed while guarding, repeats to OK") << true << true << false;
        QTest::newRow("pressed while guarding, released") << true << false << false;
        QTest::newRow("down before, repeats to OK") << false << true << false;
        QTest::newRow("down before, repeats to the box itself") << false << true << true;
        QTest::newRow("down before, only its release") << false << false << false;
    }
    void heldKeyCountsOnlyPressedAgain()
    {
        QFETCH(bool, pressedWhileGuarding);
        QFETCH(bool, repeats);
        QFETCH(bool, toBox);
        const int answer = confirm([&](QMessageBox &box) {
            QAbstractButton *ok = box.button(QMessageBox::Ok);
            if (pressedWhileGuarding)
                enter(&box, QEvent::KeyPress, false);
            QTRY_VERIFY(ok->isEnabled());
            QVERIFY(ok->hasFocus());
            QWidget *to = toBox ? static_cast<QWidget *>(&box) : ok;
            KeysReaching reaching;
            to->installEventFilter(&reaching);
            if (repeats) {
                for (int i = 0; i < 5; ++i)
                    enter(to, QEvent::KeyPress, true);
                enter(to, QEvent::KeyPress, false); // a repeat that the platform does not mark
            }
            QVERIFY2(box.isVisible(), "a held key answered");
            enter(to, QEvent::KeyRelease, false);
            QVERIFY2(box.isVisible(), "the release of a held key answered");
            QCOMPARE(reaching.seen, QList<QEvent::Type>());
            enter(to, QEvent::KeyPress, false); // pressed again
            QCOMPARE(reaching.seen, QList<QEvent::Type>{QEvent::KeyPress});
        });
        QCOMPARE(answer, ui::kOk);
    }

    // A key pressed once the guard is over works as in any box, held or not: it answers
    // with its press, and its repeats do nothing more.
    void freshKeyAnswers()
    {
        const int answer = confirm([](QMessageBox &box) {
            QAbstractButton *cancel = box.button(QMessageBox::Cancel);
            QTRY_VERIFY(cancel->isEnabled());
            QTest::keyClick(&box, Qt::Key_Tab); // from OK to Cancel
            QVERIFY(cancel->hasFocus());
            QTest::keyClick(cancel, Qt::Key_Space);
        });
        QCOMPARE(answer, ui::kCancel);
    }

    void cancelAnswersOnceTheGuardIsOver()
    {
        const int answer = confirm([](QMessageBox &box) {
            QAbstractButton *cancel = box.button(QMessageBox::Cancel);
            QTRY_VERIFY(cancel->isEnabled());
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        QCOMPARE(answer, ui::kCancel);
    }
};

QTEST_MAIN(TestMessageBox)
#include "tst_MessageBox.moc"
