/*
 * Draws one template page for editing and turns left-button gestures into edits of the model. Each
 * paint draws the band captions first, then the page's objects through a PagePainter. That painter
 * is rebuilt when the model's revision or the engine's template object changes, and the page is
 * laid out again when the shown page changes. A press picks the gesture: create, resize by the
 * lower-right handle, or move. Moves only repaint a dashed preview worked out from the press and
 * current positions. The release writes one change to the model and emits changed. Positions are
 * kept in page millimetres and multiplied by scale() only for drawing and for testing the handle.
 */
#include "report/widgets/DesignerView.h"

#include "core/Error.h"
#include "report/PagePainter.h"
#include "report/ReportEngine.h"

#include <QMouseEvent>
#include <QPainter>

namespace report {

namespace {

constexpr double HandlePx = 7;
const QColor SelectionColor(0x1e, 0x6f, 0xd9);

// b.type indexes the caption table directly, so the table needs one caption per band type, in the
// order of the type values.
QString bandCaption(const Band &b)
{
    static const char *const types[] = {"Tytuł raportu", "Nagłówek strony", "Stopka strony", "Nakładka",
                                        "Nagłówek grupy",  "Stopka grupy",    "Dane"};
    QString text = QString::fromUtf8(types[b.type]);
    if (!b.name.isEmpty())
        text += QStringLiteral(": ") + b.name;
    if (b.type == Band::MasterData && !b.dataset.isEmpty())
        text += QStringLiteral(" (") + b.dataset + QStringLiteral(")");
    if (b.type == Band::GroupHeader && !b.conditionText.isEmpty())
        text += QStringLiteral(" [") + b.conditionText + QStringLiteral("]");
    return text;
}

} // namespace

DesignerPageView::DesignerPageView(DesignerModel &model, QWidget *parent) : QWidget(parent), model_(model)
{
    // Mouse tracking delivers moves without a held button; mouseMoveEvent still repaints only
    // during a gesture.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    updateSize();
}

double DesignerPageView::scale() const
{
    // Logical DPI divided by 25.4 mm per inch: at 96 dpi, one millimetre is about 3.78 pixels.
    return logicalDpiX() / 25.4;
}

void DesignerPageView::setPage(int index)
{
    // Changing page drops the selection and any gesture under way, and tells listeners the
    // selection changed.
    page_ = index;
    selection_ = {};
    state_ = State::Idle;
    updateSize();
    update();
    emit selectionChanged();
}

void DesignerPageView::select(const ObjectRef &ref)
{
    selection_ = ref;
    update();
    emit selectionChanged();
}

void DesignerPageView::startCreate(DesignerModel::NewKind kind)
{
    // This only arms creation; the next left press uses it up.
    pendingCreate_ = true;
    createKind_ = kind;
    setCursor(Qt::CrossCursor);
}

void DesignerPageView::updateSize()
{
    const TemplatePage *p = model_.page(page_);
    if (!p) {
        setFixedSize(100, 100);
        return;
    }
    double height = p->size().height();
    // The view grows to the last band's bottom plus 10 mm when the bands run past the page height.
    if (!p->bands.empty())
        height = qMax(height, model_.bandRect(page_, int(p->bands.size()) - 1).bottom() + 10);
    setFixedSize(qCeil(p->size().width() * scale()), qCeil(height * scale()));
}

QRectF DesignerPageView::handleRect(const QRectF &r) const
{
    // Takes a rectangle in pixels, so the handle stays a 7-pixel square centred on the lower-right
    // corner at any scale.
    return QRectF(r.right() - HandlePx / 2, r.bottom() - HandlePx / 2, HandlePx, HandlePx);
}

QRectF DesignerPageView::draggedRect() const
{
    const QPointF d = currentMm_ - pressMm_;
    switch (state_) {
    case State::Move:
        return startRect_.translated(d);
    case State::Resize:
        // Resizing keeps the top-left corner and stops the width and height at zero. Creating
        // normalises the rectangle, so dragging up or left works too.
        return QRectF(startRect_.topLeft(), QSizeF(qMax(0.0, startRect_.width() + d.x()),
                                                   qMax(0.0, startRect_.height() + d.y())));
    case State::Create:
        return QRectF(pressMm_, currentMm_).normalized();
    default:
        return {};
    }
}

void DesignerPageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const TemplatePage *page = model_.page(page_);
    if (!page)
        return;
    const double s = scale();

    // The band captions, then every object drawn by the painter that prints it.
    for (int b = 0; b < int(page->bands.size()); ++b) {
        const Band &band = *page->bands[b];
        const QRectF br = model_.bandRect(page_, b);
        const QRectF bandPx(br.topLeft() * s, br.size() * s);
        const QRectF captionPx(bandPx.left(), bandPx.top() - BandCaptionMm * s, bandPx.width(), BandCaptionMm * s);
        p.fillRect(captionPx, QColor(225, 232, 242));
        p.setPen(QColor(60, 70, 90));
        QFont f = font();
        f.setPointSizeF(8);
        p.setFont(f);
        p.drawText(captionPx.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, bandCaption(band));
        p.setPen(QPen(QColor(170, 185, 210), 1, Qt::DotLine));
        p.drawLine(bandPx.bottomLeft(), bandPx.bottomRight());
    }
    // layoutPage_ = -1 below forces a new layout, so a layout made for an older template is never
    // painted.
    if (!painter_ || revision_ != model_.revision() || template_ != &model_.engine().report()) {
        // The template changed: lay the page out again and start the painter afresh.
        model_.engine().report().index();
        painter_.reset();
        blobs_.clear();
        template_ = &model_.engine().report();
        revision_ = model_.revision();
        layoutPage_ = -1;
        painter_ = std::make_unique<PagePainter>(*template_, blobs_);
    }
    if (layoutPage_ != page_) {
        layout_ = model_.designPage(page_, blobs_);
        layoutPage_ = page_;
    }
    // A painter error is shown as red text in the view instead of leaving paintEvent.
    try {
        painter_->paint(layout_, p);
    } catch (const core::Error &e) {
        p.setPen(Qt::red);
        p.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, e.message());
    }

    // Selection and the gesture under way on top.
    p.setRenderHint(QPainter::Antialiasing);
    // The selection frame is drawn only while idle; during a gesture the preview rectangle takes
    // its place.
    if (selection_.isValid() && selection_.page == page_ && state_ == State::Idle) {
        const QRectF mm = model_.objectRect(selection_);
        const QRectF r(mm.topLeft() * s, mm.size() * s);
        p.setPen(QPen(SelectionColor, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.normalized().adjusted(-1, -1, 1, 1));
        p.fillRect(handleRect(r), SelectionColor);
    }
    if (state_ != State::Idle) {
        const QRectF d = draggedRect();
        p.setPen(QPen(SelectionColor, 1, Qt::DashLine));
        p.setBrush(QColor(30, 111, 217, 30));
        p.drawRect(QRectF(d.topLeft() * s, d.size() * s));
    }
}

void DesignerPageView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Press and current are set to the same point, so the preview starts with no offset.
    pressMm_ = currentMm_ = toMm(e->position());
    if (pendingCreate_) {
        pendingCreate_ = false;
        unsetCursor();
        // A press outside every band (bandAt below zero) cancels creation, but the armed tool is
        // used up either way.
        createBand_ = model_.bandAt(page_, pressMm_.y());
        if (createBand_ >= 0)
            state_ = State::Create;
        update();
        return;
    }
    if (selection_.isValid() && selection_.page == page_) {
        const QRectF r = model_.objectRect(selection_);
        // The handle is tested in pixels, before any hit-testing of objects, so it wins over
        // another object lying under it.
        if (handleRect(QRectF(r.topLeft() * scale(), r.size() * scale())).contains(e->position())) {
            state_ = State::Resize;
            startRect_ = r;
            update();
            return;
        }
    }
    const ObjectRef hit = model_.objectAt(page_, pressMm_);
    // Selecting only on a change avoids a needless selectionChanged. A press on empty space
    // selects an invalid reference, which clears the selection.
    if (!(hit == selection_))
        select(hit);
    if (hit.isValid()) {
        state_ = State::Move;
        startRect_ = model_.objectRect(hit);
    }
    update();
}

void DesignerPageView::mouseMoveEvent(QMouseEvent *e)
{
    currentMm_ = toMm(e->position());
    if (state_ != State::Idle)
        update();
}

void DesignerPageView::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || state_ == State::Idle)
        return;
    currentMm_ = toMm(e->position());
    const QRectF r = draggedRect();
    const State was = state_;
    // The state goes back to Idle before the model is called, so the repaints that follow show the
    // result and not the preview.
    state_ = State::Idle;
    if (was == State::Create) {
        QRectF onBand = r.translated(-model_.bandRect(page_, createBand_).topLeft());
        // Both sides under 2 mm count as a click: a 1×1 mm drag becomes a 40×6 mm object at the
        // press point.
        if (onBand.width() < 2 && onBand.height() < 2)
            onBand.setSize(QSizeF(40, 6)); // a click: an object of a useful size
        select(model_.addObject(page_, createBand_, createKind_, onBand));
        // The view's height is worked out again from the bands after the addition.
        updateSize();
        emit changed();
    } else if (r != startRect_) {
        // Positions stay on the object's band, as the template keeps them.
        model_.setObjectRect(selection_, r.translated(-model_.bandRect(page_, selection_.band).topLeft()));
        // Reached only when the rectangle differs from where it started; a press and release
        // without moving leaves the model alone.
        emit changed();
    }
    update();
}

} // namespace report
