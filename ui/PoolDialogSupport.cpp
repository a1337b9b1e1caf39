#include "ui/PoolDialogSupport.h"

#include "ui/MainFormUnit.h"
#include "widgets/FileNameEdit.h"
#include "widgets/GlowButton.h"

#include <QFileDialog>
#include <QKeyEvent>

namespace {

// Enter on a focused button presses it, as Space does.
class EnterPressesButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = static_cast<QAbstractButton *>(watched);
        if (button->isEnabled() && !key->isAutoRepeat())
            button->click();
        return true;
    }
};

} // namespace

const widgets::ImageList &poolImages()
{
    if (MainForm)
        return MainForm->IL32;
    static const widgets::ImageList own = [] {
        widgets::ImageList list(QSize(32, 32));
        list.addNumberedFiles(QStringLiteral(":/icons/il32"));
        return list;
    }();
    return own;
}

widgets::GlowButton *poolDialogButton(const QString &caption, int image, const QSize &size)
{
    auto *b = new widgets::GlowButton;
    b->setText(caption);
    b->setIcon(poolImages().icon(image));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(false);
    b->setFixedSize(size);
    makeKeyboardButton(b);
    return b;
}

void makeKeyboardButton(widgets::GlowButton *button)
{
    button->setFocusPolicy(Qt::StrongFocus);
    button->installEventFilter(new EnterPressesButton(button));
    button->setStyleSheet(QStringLiteral("widgets--GlowButton:focus { border: 1px solid #2f6db5; }"));
}

QString chooseOpenFile(QWidget *owner, const QString &title, const QString &filter, const QString &defaultExt)
{
    QFileDialog dialog(owner, title, QString(), widgets::FileNameEdit::dialogFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(defaultExt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}
