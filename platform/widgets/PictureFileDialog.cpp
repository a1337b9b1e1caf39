#include "widgets/PictureFileDialog.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QTreeView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace widgets {

PictureFileDialog::PictureFileDialog(QWidget *parent, const QString &folder, const QStringList &nameFilters)
    : QFileDialog(parent)
{
    // The preview pane lives in the dialog's own layout, so the dialog is always ours.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);
    // No title or labels of its own: Qt's Polish texts, as in every other file question.
    setNameFilters(nameFilters);
    if (!nameFilters.isEmpty())
        selectNameFilter(nameFilters.constFirst());
    if (!folder.isEmpty())
        setDirectory(folder);

    auto *pane = new QWidget(this);
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(6, 0, 0, 0);
    column->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Podgląd"), pane);
    picture_ = new QLabel(pane);
    picture_->setObjectName(QStringLiteral("previewPicture"));
    picture_->setFixedSize(kPreviewSize + 4, kPreviewSize + 4);
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setFrameShape(QFrame::StyledPanel);
    picture_->setStyleSheet(QStringLiteral("QLabel { background: white; }"));
    size_ = new QLabel(pane);
    size_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(title);
    column->addWidget(picture_);
    column->addWidget(size_);
    column->addStretch(1);
    if (auto *grid = qobject_cast<QGridLayout *>(layout()))
        grid->addWidget(pane, 1, grid->columnCount(), 1, 1);
    resize(sizeHint().width() + kPreviewSize, std::max(sizeHint().height(), 380));
    // The detail columns wide enough for their texts: name, size, kind of file, date.
    if (auto *details = findChild<QTreeView *>(QStringLiteral("treeView"))) {
        const QFontMetrics fm(details->font());
        const QString samples[] = {QString(26, QLatin1Char('x')), QStringLiteral("000.00 KiB"),
                                   QStringLiteral("JPEG-2000 codestream"), QStringLiteral("30 Sep 2000 00:00:00")};
        for (int i = 0; i < 4; ++i)
            details->header()->resizeSection(i, fm.horizontalAdvance(samples[i]) + 20);
    }

    // The list's cursor, and a name typed into the file name box.
    connect(this, &QFileDialog::currentChanged, this, &PictureFileDialog::showPreview);
    if (auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
        connect(name, &QLineEdit::textChanged, this, [this](const QString &text) {
            const QFileInfo typed(QDir(directory()).filePath(text));
            if (!text.isEmpty() && typed.isFile())
                showPreview(typed.absoluteFilePath());
        });
    }
}

void PictureFileDialog::showPreview(const QString &path)
{
    QImage image;
    if (QFileInfo(path).isFile()) {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        // Big pictures are read at the size they are shown, where the format allows it.
        if (full.isValid() && (full.width() > kPreviewSize || full.height() > kPreviewSize))
            reader.setScaledSize(full.scaled(kPreviewSize, kPreviewSize, Qt::KeepAspectRatio));
        image = reader.read();
        if (!image.isNull()) {
            if (image.width() > kPreviewSize || image.height() > kPreviewSize)
                image = image.scaled(kPreviewSize, kPreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            const QSize shownSize = full.isValid() ? full : image.size();
            size_->setText(QStringLiteral("%1 x %2").arg(shownSize.width()).arg(shownSize.height()));
        }
    }
    if (image.isNull()) {
        picture_->clear();
        size_->clear();
        shown_.clear();
        return;
    }
    picture_->setPixmap(QPixmap::fromImage(image));
    shown_ = path;
}

} // namespace widgets
