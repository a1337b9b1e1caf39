#include "widgets/OfficeStatusBar.h"

#include "widgets/ImageList.h"
#include "widgets/OfficeStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QToolButton>

namespace widgets {

OfficeStatusBar::OfficeStatusBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(23);
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(2, 1, 2, 1);
    layout_->setSpacing(1);
}

int OfficeStatusBar::addTextPanel(int width)
{
    Panel panel;
    auto *label = new QLabel(this);
    label->setTextFormat(Qt::RichText);
    label->setContentsMargins(6, 0, 6, 0);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(label, &QLabel::linkActivated, this, &OfficeStatusBar::anchorClicked);
    if (width > 0)
        label->setMinimumWidth(width);
    panel.widget = label;
    panel.label = label;
    panel.width = width;
    addPanel(panel);
    return panelCount() - 1;
}

int OfficeStatusBar::addImagePanel()
{
    Panel panel;
    auto *button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(24, 21);
    panel.widget = button;
    addPanel(panel);
    return panelCount() - 1;
}

void OfficeStatusBar::addPanel(Panel panel)
{
    panel.widget->installEventFilter(this);
    layout_->insertWidget(int(panels_.size()), panel.widget);
    panels_.append(panel);
    // Panels keep their size; the last one, when it has a width, takes the rest of the bar.
    for (int i = 0; i < panels_.size(); ++i) {
        const Panel &p = panels_.at(i);
        const bool stretches = i == panels_.size() - 1 && p.label && p.width > 0;
        if (p.label)
            p.label->setSizePolicy(stretches ? QSizePolicy::MinimumExpanding : QSizePolicy::Fixed,
                                   QSizePolicy::Preferred);
        layout_->setStretch(i, stretches ? 1 : 0);
    }
    update();
}

void OfficeStatusBar::setSizeGripEnabled(bool on)
{
    if (on && !grip_) {
        grip_ = new QSizeGrip(this);
        layout_->addWidget(grip_, 0, Qt::AlignBottom | Qt::AlignRight);
    } else if (!on && grip_) {
        delete grip_;
        grip_ = nullptr;
    }
}

void OfficeStatusBar::setPanelText(int index, const QString &text)
{
    Panel &p = panels_[index];
    p.text = text;
    if (p.label) {
        // Links take the link colour.
        QString html = text;
        html.replace(QStringLiteral("<a "), QStringLiteral("<a style=\"color:%1\" ").arg(office::kLink.name()));
        // The bar's layout gives the label its size (a new text asks it to); the label is not
        // resized here, which would shrink it to its text's height until the next layout and
        // lift the text when the panel is written again with what it already shows.
        p.label->setText(html);
        p.label->setVisible(true);
    }
}

QString OfficeStatusBar::panelText(int index) const
{
    return panels_.at(index).text;
}

void OfficeStatusBar::setPanelImageIndex(int index, int imageIndex)
{
    Panel &p = panels_[index];
    p.imageIndex = imageIndex;
    if (auto *button = qobject_cast<QToolButton *>(p.widget))
        button->setIcon(images_ ? images_->icon(imageIndex) : QIcon());
}

int OfficeStatusBar::panelImageIndex(int index) const
{
    return panels_.at(index).imageIndex;
}

void OfficeStatusBar::setPanelHint(int index, const QString &title, const QString &note)
{
    Panel &p = panels_[index];
    p.hintTitle = title;
    p.hintNote = note;
    refreshHint(p);
}

void OfficeStatusBar::refreshHint(Panel &panel)
{
    // Title and note each on a line of its own, not broken up: a rich-text tooltip would
    // otherwise wrap them into a narrow column.
    panel.widget->setToolTip(QStringLiteral("<p style=\"white-space:pre\"><b>%1</b><br/>%2</p>")
                                 .arg(panel.hintTitle.toHtmlEscaped(), panel.hintNote.toHtmlEscaped()));
}

QString OfficeStatusBar::panelHintTitle(int index) const { return panels_.at(index).hintTitle; }
QString OfficeStatusBar::panelHintNote(int index) const { return panels_.at(index).hintNote; }
QWidget *OfficeStatusBar::panelWidget(int index) const { return panels_.at(index).widget; }

bool OfficeStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        for (int i = 0; i < panels_.size(); ++i) {
            if (panels_.at(i).widget == watched) {
                emit panelClicked(i);
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OfficeStatusBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, office::kBarTop);
    g.setColorAt(1, office::kBarBottom);
    p.fillRect(rect(), g);
    p.setPen(office::kBorder);
    p.drawLine(0, 0, width(), 0);
    // a thin divider after every panel but the last
    for (int i = 0; i + 1 < panels_.size(); ++i) {
        const QWidget *w = panels_.at(i).widget;
        if (!w->isVisible() || w->width() == 0)
            continue;
        const int x = w->geometry().right() + 1;
        p.setPen(QColor(0xa9, 0xbf, 0xd8));
        p.drawLine(x, 4, x, height() - 4);
        p.setPen(QColor(255, 255, 255, 160));
        p.drawLine(x + 1, 4, x + 1, height() - 4);
    }
}

} // namespace widgets
