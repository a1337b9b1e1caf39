#pragma once
// Driving the program's windows as a user does: keys to whichever widget has the keyboard
// focus, and open-file dialogs answered by typing a name and pressing Enter.
#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <functional>

// A key as the user presses it: to the widget with the keyboard focus.
inline void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key(key), modifiers);
}

inline void typeIntoFocus(const QString &text)
{
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClicks(focus, text);
}

// Types a file's full name into an open dialog's name box and presses Enter.
inline void pickInDialog(const QString &path)
{
    typeIntoFocus(path);
    press(Qt::Key_Return);
}

// Runs `act` on a file dialog as soon as it is the active modal window with the focus.
class FileDialogDriver : public QObject {
public:
    explicit FileDialogDriver(std::function<void(QFileDialog &)> act) : act_(std::move(act))
    {
        QTimer::singleShot(0, this, [this] { poll(); });
    }
    bool shown = false;

private:
    void poll()
    {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isActiveWindow() || !dialog->isAncestorOf(QApplication::focusWidget())) {
            if (++tries_ < 400)
                QTimer::singleShot(10, this, [this] { poll(); });
            return;
        }
        shown = true;
        act_(*dialog);
    }
    std::function<void(QFileDialog &)> act_;
    int tries_ = 0;
};

// Some other open dialog of the program, in which the user picks `path` (in another folder).
inline void pickInAnotherDialog(QWidget *parent, const QString &path)
{
    FileDialogDriver another([&](QFileDialog &) { pickInDialog(path); });
    QFileDialog plain(parent);
    plain.setOption(QFileDialog::DontUseNativeDialog);
    plain.setFileMode(QFileDialog::ExistingFile);
    QCOMPARE(plain.exec(), int(QDialog::Accepted));
}

// The folder the file dialog that `open` raises starts in; the dialog is then cancelled.
// Empty when no dialog came.
template <typename Open> QString folderOfNextDialog(Open open)
{
    QString folder;
    FileDialogDriver again([&](QFileDialog &dialog) {
        folder = dialog.directory().absolutePath();
        press(Qt::Key_Escape);
    });
    open();
    return again.shown ? folder : QString();
}
