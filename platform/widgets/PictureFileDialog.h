#pragma once
// An open dialog for one picture file, with a preview pane beside the file list: the
// picture under the cursor (the current entry of the list, or the file whose name is
// typed), fitted into the pane, with its size in pixels below it.
#include <QFileDialog>

class QLabel;

namespace widgets {

class PictureFileDialog : public QFileDialog {
    Q_OBJECT
public:
    static constexpr int kPreviewSize = 160;

    // nameFilters as QFileDialog takes them ("Obrazy PNG (*.png)", ...); the first is selected.
    PictureFileDialog(QWidget *parent, const QString &folder, const QStringList &nameFilters);

    // The pane's picture label and the line with the picture's size, for a look from outside.
    QLabel *previewLabel() const { return picture_; }
    QLabel *previewSizeLabel() const { return size_; }
    // The file the preview shows; empty when it shows nothing.
    QString previewedFile() const { return shown_; }

private:
    void showPreview(const QString &path);

    QLabel *picture_;
    QLabel *size_;
    QString shown_;
};

} // namespace widgets
