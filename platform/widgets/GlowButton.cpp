/*
 * Sets up the glowing toolbar button and turns Qt's enabled-change events into enabledChanged. The
 * signal fires only when the button's own state, read from WA_ForceDisabled, differs from the
 * value last seen.
 */
#include "widgets/GlowButton.h"

#include <QEvent>

namespace widgets {

GlowButton::GlowButton(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    // Seeds the stored state so that the first EnabledChange is compared with the state the button
    // was built with.
    lastEnabled_ = ownEnabled();
}

GlowButton *GlowButton::large(const QString &caption, const QIcon &icon, QWidget *parent)
{
    auto *b = new GlowButton(parent);
    b->setText(caption);
    b->setIcon(icon);
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setMinimumSize(52, 62);
    return b;
}

void GlowButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    // EnabledChange also comes when a parent is disabled; comparing with lastEnabled_ drops those
    // events.
    if (event->type() == QEvent::EnabledChange && ownEnabled() != lastEnabled_) {
        lastEnabled_ = ownEnabled();
        emit enabledChanged(lastEnabled_);
    }
}

} // namespace widgets
