/*
 * Puts a toolbar-like row of eight tool buttons over a DataSource. Each button click goes through
 * run(), which acts on the source's current dataset, or emits searchClicked for Search.
 * updateButtons() re-derives every button's enabled state from the dataset. It runs after each
 * action and on each source signal that setDataSource connects, so the buttons follow moves made
 * elsewhere too. The one bookmark lives here, not in the dataset, and is cleared whenever the
 * source changes.
 */
#include "dataset/qt/DBNavigator.h"

#include "dataset/qt/ActionGuard.h"

#include <QPainter>
#include <QStyle>

namespace dataset {

namespace {

// A bookmark ribbon; with a plus to set the bookmark, with an arrow to go to it. The
// standard disk and folder pictures would read as Save and Open.
QIcon bookmarkIcon(bool go)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPolygonF ribbon{{3.5, 1.5}, {10.5, 1.5}, {10.5, 14.5}, {7, 11}, {3.5, 14.5}};
    QLinearGradient fill(0, 0, 16, 0);
    fill.setColorAt(0, QColor(0xe2, 0x4a, 0x3b));
    fill.setColorAt(1, QColor(0xb8, 0x2a, 0x1e));
    p.setBrush(fill);
    p.setPen(QPen(QColor(0x7a, 0x1c, 0x14), 1));
    p.drawPolygon(ribbon);
    p.setPen(QPen(QColor(0x1f, 0x5f, 0xa8), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (go) {
        // an arrow pointing at the ribbon
        p.drawLine(QPointF(9.5, 7.5), QPointF(14.5, 7.5));
        p.drawLine(QPointF(11.5, 5), QPointF(9.5, 7.5));
        p.drawLine(QPointF(11.5, 10), QPointF(9.5, 7.5));
    } else {
        p.drawLine(QPointF(12.5, 2), QPointF(12.5, 8));
        p.drawLine(QPointF(9.5, 5), QPointF(15.5, 5));
    }
    return QIcon(pm);
}

} // namespace

DBNavigator::DBNavigator(QWidget *parent) : QWidget(parent), layout_(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(1);
    // Holds icons only for First through Search, in enum order; the two bookmark buttons sit past
    // its end and get drawn icons instead.
    static const QStyle::StandardPixmap icons[SetBookmark] = {
        QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward, QStyle::SP_MediaSeekForward,
        QStyle::SP_MediaSkipForward,  QStyle::SP_BrowserReload,     QStyle::SP_FileDialogContentsView,
    };
    for (int i = 0; i < ButtonCount; ++i) {
        auto *b = new QToolButton(this);
        b->setIcon(i == SetBookmark    ? bookmarkIcon(false)
                   : i == GotoBookmark ? bookmarkIcon(true)
                                       : style()->standardIcon(icons[i]));
        b->setAutoRaise(true);
        // Each button captures its own index, so a click on the third button runs Next.
        connect(b, &QToolButton::clicked, this, [this, i] { run(static_cast<Button>(i)); });
        layout_->addWidget(b);
        buttons_[i] = b;
    }
    layout_->addStretch();
    updateButtons();
}

void DBNavigator::setDataSource(DataSource *source)
{
    // Drops the previous source's connections, so an old source no longer drives these buttons.
    for (const auto &c : connections_)
        disconnect(c);
    connections_.clear();
    source_ = source;
    // A bookmark taken in another dataset must not be offered for this one.
    bookmark_ = 0;
    if (source) {
        connections_ << connect(source, &DataSource::activeChanged, this, &DBNavigator::updateButtons)
                     << connect(source, &DataSource::stateChanged, this, &DBNavigator::updateButtons)
                     << connect(source, &DataSource::dataSetChanged, this, &DBNavigator::updateButtons)
                     << connect(source, &DataSource::scrolled, this, &DBNavigator::updateButtons)
                     << connect(source, &DataSource::dataSetReplaced, this, &DBNavigator::updateButtons);
    }
    updateButtons();
}

void DBNavigator::setOrientation(Qt::Orientation o)
{
    layout_->setDirection(o == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void DBNavigator::setVisibleButtons(const QList<Button> &visible)
{
    for (int i = 0; i < ButtonCount; ++i)
        buttons_[i]->setVisible(visible.contains(static_cast<Button>(i)));
}

void DBNavigator::setHints(const QStringList &hints)
{
    for (int i = 0; i < ButtonCount && i < hints.size(); ++i) {
        const QString &h = hints.at(i);
        // For "Next|Moves to the next row" the tooltip is "Next" and the status tip "Moves to the
        // next row"; without a bar the whole text is the tooltip and the status tip is cleared.
        const int bar = h.indexOf(u'|');
        buttons_[i]->setToolTip(bar < 0 ? h : h.left(bar));
        buttons_[i]->setStatusTip(bar < 0 ? QString() : h.mid(bar + 1));
    }
}

void DBNavigator::click(Button b)
{
    if (buttons_[b]->isEnabled())
        run(b);
}

void DBNavigator::run(Button b)
{
    DataSet *ds = source_ ? source_->dataSet() : nullptr;
    // Search needs no dataset here; the owner decides what to do with it.
    if (b == Search) {
        emit searchClicked();
        return;
    }
    if (!ds)
        return;
    guardAction([&] {
        switch (b) {
        case First: ds->first(); break;
        case Prior: ds->prior(); break;
        case Next: ds->next(); break;
        case Last: ds->last(); break;
        case Refresh: ds->refresh(); break;
        case SetBookmark: bookmark_ = ds->bookmark(); break;
        case GotoBookmark:
            // A stale bookmark is ignored rather than passed to gotoBookmark.
            if (ds->bookmarkValid(bookmark_))
                ds->gotoBookmark(bookmark_);
            break;
        default: break;
        }
    });
    // Setting a bookmark changes only bookmark_, which no dataset signal reports, so
    // GotoBookmark's state is refreshed here.
    updateButtons();
}

void DBNavigator::updateButtons()
{
    const DataSet *ds = source_ ? source_->dataSet() : nullptr;
    const bool open = ds && ds->active();
    const bool browse = open && !ds->isEditing();
    const bool rows = open && !ds->isEmpty();
    // With no rows both flags are true, so all four move buttons turn off.
    const bool atFirst = !rows || ds->recNo() <= 0;
    // With 3 rows and recNo 2, 2 >= 3 - 1 holds, so Next and Last turn off.
    const bool atLast = !rows || ds->recNo() >= ds->recordCount() - 1;
    buttons_[First]->setEnabled(rows && !atFirst);
    buttons_[Prior]->setEnabled(rows && !atFirst);
    buttons_[Next]->setEnabled(rows && !atLast);
    buttons_[Last]->setEnabled(rows && !atLast);
    buttons_[Refresh]->setEnabled(browse);
    buttons_[Search]->setEnabled(open);
    buttons_[SetBookmark]->setEnabled(rows && browse);
    // GotoBookmark is offered only when the stored bookmark still points into this dataset.
    buttons_[GotoBookmark]->setEnabled(rows && browse && ds->bookmarkValid(bookmark_));
}

} // namespace dataset
