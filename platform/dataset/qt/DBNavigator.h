#pragma once
// DBNavigator: a row of buttons that move and refresh the dataset of a DataSource
// (first, prior, next, last, refresh), keep one bookmark (set, go to) and ask for a search
// (the owner shows its find dialog on searchClicked). Buttons enable themselves by the
// dataset's position and state. Hints are "tooltip|description"; the text before the bar
// becomes the button's tooltip.
#include "dataset/DataSource.h"

#include <QBoxLayout>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <array>

namespace dataset {

class DBNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Refresh, Search, SetBookmark, GotoBookmark, ButtonCount };

    explicit DBNavigator(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return source_; }
    void setOrientation(Qt::Orientation o);
    void setVisibleButtons(const QList<Button> &buttons);
    void setHints(const QStringList &hints); // in Button order
    QToolButton *button(Button b) const { return buttons_[b]; }
    // Runs a button's action as a click does (no-op when the button is disabled).
    void click(Button b);

signals:
    void searchClicked();

private:
    void run(Button b);
    void updateButtons();

    QPointer<DataSource> source_;
    QList<QMetaObject::Connection> connections_;
    std::array<QToolButton *, ButtonCount> buttons_{};
    QBoxLayout *layout_;
    Bookmark bookmark_ = 0;
};

} // namespace dataset
