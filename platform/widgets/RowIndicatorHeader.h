#pragma once
// A narrow vertical header for grids: a first column of fixed width that belongs to no
// field and marks the current row with a small triangle instead of row numbers.
#include <QHeaderView>

namespace widgets {

class RowIndicatorHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit RowIndicatorHeader(int width, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    int width_;
};

} // namespace widgets
