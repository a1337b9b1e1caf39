#pragma once
// A numbered list of pictures of one size, as toolbars and status bars refer to them.
#include <QIcon>
#include <QList>
#include <QSize>

namespace widgets {

class ImageList {
public:
    explicit ImageList(QSize size = QSize(16, 16)) : size_(size) {}
    // Adds the pictures <folder>/00.svg, 01.svg, ... up to the first one missing.
    void addNumberedFiles(const QString &folder);
    void add(const QIcon &icon) { icons_.append(icon); }
    int count() const { return int(icons_.size()); }
    QSize size() const { return size_; }
    // The picture at `index`; an empty icon when there is none.
    QIcon icon(int index) const;
    QPixmap pixmap(int index) const { return icon(index).pixmap(size_); }

private:
    QSize size_;
    QList<QIcon> icons_;
};

} // namespace widgets
