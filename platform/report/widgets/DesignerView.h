#pragma once
// The designer's page: draws each object through the page painter that preview and print
// use, adding only the bands' captions and the selection, and turns mouse gestures into
// edits of the model. Its states: idle, moving the selected
// object, resizing it by the handle at its lower right corner, and drawing a new object.
// Gestures only preview on screen; the model changes once, when the button is released.
#include "report/widgets/ReportDesigner.h"

#include "report/PagePainter.h"

#include <QWidget>
#include <memory>

namespace report {

class DesignerPageView : public QWidget {
    Q_OBJECT
public:
    enum class State { Idle, Move, Resize, Create };

    DesignerPageView(DesignerModel &model, QWidget *parent = nullptr);

    int page() const { return page_; }
    void setPage(int index);
    ObjectRef selection() const { return selection_; }
    void select(const ObjectRef &ref);
    State state() const { return state_; }
    // The next press on a band draws a new object of this kind.
    void startCreate(DesignerModel::NewKind kind);
    bool creating() const { return pendingCreate_; }

    // Screen pixels per millimetre at the view's zoom.
    double scale() const;
    QPointF toMm(QPointF px) const { return px / scale(); }
    QPointF toPx(QPointF mm) const { return mm * scale(); }

signals:
    void selectionChanged();
    void changed();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void updateSize();
    QRectF handleRect(const QRectF &objectPx) const;
    QRectF draggedRect() const; // page mm

    DesignerModel &model_;
    int page_ = 0;
    ObjectRef selection_;
    State state_ = State::Idle;
    bool pendingCreate_ = false;
    DesignerModel::NewKind createKind_ = DesignerModel::NewKind::Text;
    int createBand_ = -1;
    QPointF pressMm_;
    QPointF currentMm_;
    QRectF startRect_; // page mm, of the selected object when the gesture began

    // What the painter draws, kept until the model's revision or the page changes.
    BlobStore blobs_;
    std::unique_ptr<PagePainter> painter_;
    const Template *template_ = nullptr;
    int revision_ = -1;
    int layoutPage_ = -1;
    PreparedPage layout_;
};

} // namespace report
