#include "dataset/qt/DBNavigator.h"

#include "dataset/qt/ActionGuard.h"

#include <QStyle>

namespace dataset {

DBNavigator::DBNavigator(QWidget *parent) : QWidget(parent), layout_(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(1);
    static const QStyle::StandardPixmap icons[ButtonCount] = {
        QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward, QStyle::SP_MediaSeekForward,
        QStyle::SP_MediaSkipForward,  QStyle::SP_BrowserReload,    QStyle::SP_FileDialogContentsView,
        QStyle::SP_DialogSaveButton,  QStyle::SP_DialogOpenButton,
    };
    for (int i = 0; i < ButtonCount; ++i) {
        auto *b = new QToolButton(this);
        b->setIcon(style()->standardIcon(icons[i]));
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, i] { run(static_cast<Button>(i)); });
        layout_->addWidget(b);
        buttons_[i] = b;
    }
    layout_->addStretch();
    updateButtons();
}

void DBNavigator::setDataSource(DataSource *source)
{
    for (const auto &c : connections_)
        disconnect(c);
    connections_.clear();
    source_ = source;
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
            if (ds->bookmarkValid(bookmark_))
                ds->gotoBookmark(bookmark_);
            break;
        default: break;
        }
    });
    updateButtons();
}

void DBNavigator::updateButtons()
{
    const DataSet *ds = source_ ? source_->dataSet() : nullptr;
    const bool open = ds && ds->active();
    const bool browse = open && !ds->isEditing();
    const bool rows = open && !ds->isEmpty();
    const bool atFirst = !rows || ds->recNo() <= 0;
    const bool atLast = !rows || ds->recNo() >= ds->recordCount() - 1;
    buttons_[First]->setEnabled(rows && !atFirst);
    buttons_[Prior]->setEnabled(rows && !atFirst);
    buttons_[Next]->setEnabled(rows && !atLast);
    buttons_[Last]->setEnabled(rows && !atLast);
    buttons_[Refresh]->setEnabled(browse);
    buttons_[Search]->setEnabled(open);
    buttons_[SetBookmark]->setEnabled(rows && browse);
    buttons_[GotoBookmark]->setEnabled(rows && browse && ds->bookmarkValid(bookmark_));
}

} // namespace dataset
