/*
 * Builds the modal "Konfiguracja" dialog: one line edit for the print shop's footer and two glow
 * buttons, tied to the settings in DM. A show the program asks for loads the stored footer into
 * the edit. Ok writes the edit back and ends with 1, and Anuluj ends with 2. Closing is refused
 * while the result is still 0, and Enter and Escape are swallowed, so the two buttons are the only
 * way out.
 */
#include "ui/KonfiguracjaFormUnit.h"

#include "data/DMUnit.h"
#include "data/SettingNames.h"
#include "ui/ErrorReport.h"
#include "ui/MainFormUnit.h"
#include "ui/KeyboardButton.h"
#include "widgets/GlowButton.h"
#include "widgets/ImageList.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

TKonfiguracjaForm::TKonfiguracjaForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Konfiguracja"));

    // Icons 0 and 1 come from the main window's 32-pixel image list when MainForm exists, and
    // otherwise from a local list loaded here from the resources.
    widgets::ImageList ownImages{QSize(32, 32)};
    const widgets::ImageList *images = MainForm ? &MainForm->IL32 : &ownImages;
    if (!MainForm)
        ownImages.addNumberedFiles(QStringLiteral(":/icons/il32"));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(14, 10, 14, 12);
    root->setSpacing(3);
    auto *label = new QLabel(QStringLiteral("Stopka drukarni"));
    StopkaEdit = new QLineEdit;
    StopkaEdit->setFixedWidth(433);
    label->setBuddy(StopkaEdit);
    root->addWidget(label);
    root->addWidget(StopkaEdit);
    root->addSpacing(12);

    OkButton = new widgets::GlowButton;
    OkButton->setText(QStringLiteral("Ok"));
    OkButton->setIcon(images->icon(0));
    CancelButton = new widgets::GlowButton;
    CancelButton->setText(QStringLiteral("Anuluj"));
    CancelButton->setIcon(images->icon(1));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (widgets::GlowButton *b : {OkButton, CancelButton}) {
        b->setFixedSize(100, 41);
        b->setIconSize(QSize(32, 32));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    root->addLayout(buttons);
    // Tab reaches both buttons; Space, or Enter on the focused button, presses it.
    makeKeyboardButton(OkButton);
    makeKeyboardButton(CancelButton);
    setTabOrder(StopkaEdit, OkButton);
    setTabOrder(OkButton, CancelButton);

    connect(OkButton, &QToolButton::clicked, this, ui::guarded([this] { OkButtonClick(); }));
    connect(CancelButton, &QToolButton::clicked, this, ui::guarded([this] { CancelButtonClick(); }));

    // The height comes from the layout's size hint, so it is fixed only after every widget has
    // been added.
    setFixedSize(461, sizeHint().height());
}

void TKonfiguracjaForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show that the program asks for recentres the dialog and reloads the footer. A
    // spontaneous one from the window system, such as restoring from minimised, keeps whatever has
    // been typed.
    if (!event->spontaneous()) {
        // Centred on the window that opened it.
        if (parentWidget())
            move(parentWidget()->window()->geometry().center() - rect().center());
        ui::runGuarded([this] { FormShow(); });
    }
}

void TKonfiguracjaForm::keyPressEvent(QKeyEvent *event)
{
    // Neither Enter nor Escape ends the dialog: only its buttons do (a focused button takes
    // Enter before it gets here).
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TKonfiguracjaForm::closeEvent(QCloseEvent *event)
{
    // No close box: the dialog is left through "Ok" or "Anuluj".
    if (result() == 0)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TKonfiguracjaForm::FormShow()
{
    StopkaEdit->clear();
    // With nothing stored, the edit is left empty.
    StopkaEdit->setText(DM->ReadStringSetting(settings::StopkaDrukarni, QString()));
}

void TKonfiguracjaForm::OkButtonClick()
{
    DM->WriteStringSetting(settings::StopkaDrukarni, StopkaEdit->text());
    done(1);
}

void TKonfiguracjaForm::CancelButtonClick()
{
    done(2);
}
