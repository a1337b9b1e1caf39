/*
 * Builds a line edit with a folder button beside it. The button opens a file dialog, and the file
 * chosen there becomes the edit's text. Edits are passed on as the widget's own textChanged
 * signal. Filters are stored in a pipe-separated form and turned into the Qt dialog form each time
 * the dialog opens.
 */
#include "widgets/FileNameEdit.h"

#include "widgets/Hint.h"
#include "widgets/OfficeStyle.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace widgets {

namespace {

QIcon folderIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xb5, 0x86, 0x25), 1));
    p.setBrush(QColor(0xf7, 0xd3, 0x6b));
    // Coordinates at half pixels put the one-pixel antialiased outline on pixel centres, so it
    // stays sharp.
    p.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(6, 3.5), QPointF(7.5, 5), QPointF(14.5, 5),
                             QPointF(14.5, 13.5), QPointF(1.5, 13.5)}));
    p.setBrush(QColor(0xfb, 0xe4, 0x9a));
    p.drawPolygon(QPolygonF({QPointF(1.5, 13.5), QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(14.5, 13.5)}));
    return QIcon(pm);
}

} // namespace

FileNameEdit::FileNameEdit(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    edit_ = new QLineEdit(this);
    button_ = new QToolButton(this);
    button_->setIcon(folderIcon());
    button_->setAutoRaise(true);
    button_->setFixedSize(22, 20);
    button_->setFocusPolicy(Qt::NoFocus);
    // The edit has the same height as the button, so the two line up in the row.
    edit_->setFixedHeight(20);
    layout->addWidget(edit_, 1);
    layout->addWidget(button_);
    connect(edit_, &QLineEdit::textChanged, this, &FileNameEdit::textChanged);
    connect(button_, &QToolButton::clicked, this, &FileNameEdit::browse);
}

QString FileNameEdit::text() const { return edit_->text(); }
void FileNameEdit::setText(const QString &text) { edit_->setText(text); }
void FileNameEdit::setEmptyText(const QString &hint) { edit_->setPlaceholderText(hint); }
QString FileNameEdit::emptyText() const { return edit_->placeholderText(); }

void FileNameEdit::setButtonHint(const QString &hint)
{
    buttonHint_ = hint;
    // The full hint is kept for buttonHint(); the tooltip gets only what shortHint makes of it.
    button_->setToolTip(shortHint(hint));
}

QString FileNameEdit::dialogFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Parts are read in pairs: a trailing part without a pattern is dropped, and an empty filter
    // gives an empty string. Example: "Text|*.txt;*.log|All|*.*" gives "Text (*.txt *.log);;All
    // (*.*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts.at(i + 1);
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << QStringLiteral("%1 (%2)").arg(parts.at(i), pattern);
    }
    return entries.join(QStringLiteral(";;"));
}

void FileNameEdit::browse()
{
    QFileDialog dialog(this, dialogTitle_, initialDir_, dialogFilter(filter_));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile lets the user name a file that does not exist yet; the default suffix is added when
    // the typed name has none.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setDefaultSuffix(defaultExt_);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
}

} // namespace widgets
