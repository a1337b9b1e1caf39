// The confirmation that marks numbers as used takes no click and no key for its first half
// second on the screen (a click or key meant for the window that stood there before), and
// then answers to OK, Cancel and Enter as any box does.
#include "ui/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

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
        QElapsedTimer sinceShown;
        qint64 enabledAfter = -1;
        const int answer = confirm([&](QMessageBox &box) {
            sinceShown.start();
            QAbstractButton *ok = box.button(QMessageBox::Ok);
            QVERIFY(!ok->isEnabled() && !box.button(QMessageBox::Cancel)->isEnabled());
            if (byMouse)
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                QTest::keyClick(&box, Qt::Key_Return);
            QTest::keyClick(&box, Qt::Key_Escape);
            QVERIFY2(box.isVisible(), "the box took input at once");
            QTRY_VERIFY(ok->isEnabled());
            enabledAfter = sinceShown.elapsed();
            QVERIFY(box.isVisible());
            QVERIFY(ok->hasFocus());
            QTest::keyClick(&box, Qt::Key_Return); // a deliberate answer
        });
        QCOMPARE(answer, ui::kOk);
        QVERIFY2(enabledAfter >= ui::kConfirmationGuardMs - 50, qPrintable(QString::number(enabledAfter)));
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
