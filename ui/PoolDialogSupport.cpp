/*
 * Builds what the small dialogs share: the 32-pixel picture list, their bottom-row buttons, and an
 * open-file dialog that remembers a folder for each title. Buttons take their pictures from
 * poolImages(), which prefers the main window's list.
 */
#include "ui/PoolDialogSupport.h"

#include "ui/KeyboardButton.h"
#include "ui/MainFormUnit.h"
#include "widgets/FileNameEdit.h"
#include "widgets/GlowButton.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>

const widgets::ImageList &poolImages()
{
    if (MainForm)
        return MainForm->IL32;
    // Without a main window, a list loaded once, on the first call, from the numbered files under
    // the resource path serves instead and lives until the program ends.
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

QString chooseOpenFile(QWidget *owner, const QString &title, const QString &filter, const QString &defaultExt)
{
    // Each dialog (by its title) opens in the folder last picked in it during this run,
    // not where some other dialog of the program was used last.
    static QHash<QString, QString> lastFolders;
    // A title not yet used starts in the current folder.
    const QString start = lastFolders.value(title, QDir::currentPath());
    QFileDialog dialog(owner, title, start, widgets::FileNameEdit::dialogFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(defaultExt);
    // Cancel, or an accepted dialog with no file, gives an empty text and leaves the remembered
    // folder as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QString chosen = dialog.selectedFiles().constFirst();
    lastFolders.insert(title, QFileInfo(chosen).absolutePath());
    return chosen;
}
