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
#include <QWindow>

namespace {

// Enter pressed or released, perhaps marked as a repeat of a held key, at a time (ms).
void enter(QObject *to, QEvent::Type type, bool autoRepeat, quint64 time)
{
    QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), autoRepeat);
    key.setTimestamp(time);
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

    // Enter held down from the window before, as the window system delivers it to the
    // box's window: its press came while the box guarded or before the box was there at
    // all, and it goes on repeating after the guard, marked as repeats or (where the
    // platform does not mark them) as a release and a press at one instant. Neither the
    // repeats nor the release reach OK; pressed again, Enter answers.
    void heldKeyCountsOnlyPressedAgain_data()
    {
        QTest::addColumn<bool>("pressedWhileGuarding");
        QTest::addColumn<QString>("repeats"); // "marked", "unmarked" or none
        QTest::newRow("pressed while guarding, marked repeats") << true << QStringLiteral("marked");
        QTest::newRow("pressed while guarding, released") << true << QString();
        QTest::newRow("down before, marked repeats") << false << QStringLiteral("marked");
        QTest::newRow("down before, unmarked repeats") << false << QStringLiteral("unmarked");
        QTest::newRow("down before, only its release") << false << QString();
    }
    void heldKeyCountsOnlyPressedAgain()
    {
        QFETCH(bool, pressedWhileGuarding);
        QFETCH(QString, repeats);
        const int answer = confirm([&](QMessageBox &box) {
            QWindow *window = box.windowHandle();
            QAbstractButton *ok = box.button(QMessageBox::Ok);
            quint64 time = 1000;
            if (pressedWhileGuarding)
                enter(window, QEvent::KeyPress, false, time);
            QTRY_VERIFY(ok->isEnabled());
            QVERIFY(ok->hasFocus());
            KeysReaching reaching;
            ok->installEventFilter(&reaching);
            for (int i = 0; i < 5 && !repeats.isEmpty(); ++i) {
                time += 40;
                if (repeats == QLatin1String("unmarked"))
                    enter(window, QEvent::KeyRelease, false, time);
                enter(window, QEvent::KeyPress, repeats == QLatin1String("marked"), time);
            }
            if (repeats == QLatin1String("marked"))
                enter(window, QEvent::KeyPress, false, time += 40); // a press of a key that is down
            QVERIFY2(box.isVisible(), "a held key answered");
            enter(window, QEvent::KeyRelease, false, time += 300);
            QVERIFY2(box.isVisible(), "the release of a held key answered");
            QCOMPARE(reaching.seen, QList<QEvent::Type>());
            enter(window, QEvent::KeyPress, false, time += 200); // pressed again
            QCOMPARE(reaching.seen, QList<QEvent::Type>{QEvent::KeyPress});
        });
        QCOMPARE(answer, ui::kOk);
    }

    // Repeats of a held key sent straight to the box or to its focused OK, past the
    // window: they answer nothing either; a press that is no repeat does.
    void repeatsSentToTheBoxOrItsButton_data()
    {
        QTest::addColumn<bool>("toBox");
        QTest::newRow("the box itself") << true;
        QTest::newRow("its focused OK") << false;
    }
    void repeatsSentToTheBoxOrItsButton()
    {
        QFETCH(bool, toBox);
        const int answer = confirm([&](QMessageBox &box) {
            QAbstractButton *ok = box.button(QMessageBox::Ok);
            QTRY_VERIFY(ok->isEnabled());
            QWidget *to = toBox ? static_cast<QWidget *>(&box) : ok;
            for (int i = 0; i < 5; ++i)
                enter(to, QEvent::KeyPress, true, 1000 + 40 * i);
            QVERIFY2(box.isVisible(), "a repeat answered");
            enter(to, QEvent::KeyPress, false, 2000);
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
