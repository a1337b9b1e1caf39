#include "ui/PoolDialogSupport.h"

#include "ui/MainFormUnit.h"
#include "widgets/FileNameEdit.h"

#include <QFileDialog>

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
