#pragma once
// A splitter whose handle shows a dotted grip in its middle.
#include <QSplitter>

namespace widgets {

class GripSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit GripSplitter(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    QSplitterHandle *createHandle() override;
};

} // namespace widgets
