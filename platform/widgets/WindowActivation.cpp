/*
 * Clears only the minimised bit, so a window minimised from maximised comes back maximised, then
 * shows, raises and activates it.
 */
#include "widgets/WindowActivation.h"

#include <QWidget>

namespace widgets {

void bringToFront(QWidget *window)
{
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (!window->isVisible())
        window->show();
    window->raise();
    window->activateWindow();
}

} // namespace widgets
