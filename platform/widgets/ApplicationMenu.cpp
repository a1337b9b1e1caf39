#include "widgets/ApplicationMenu.h"

namespace widgets {

ApplicationMenu::ApplicationMenu(QWidget *parent) : QMenu(parent)
{
    setStyleSheet(QStringLiteral(
        "QMenu { background: #ffffff; border: 1px solid #8fa9c8; padding: 4px; }"
        "QMenu::item { padding: 8px 40px 8px 44px; color: #1f3550; border: 1px solid transparent;"
        " border-radius: 3px; min-width: 150px; }"
        "QMenu::item:selected { border-color: #deb455;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fff6d6, stop:1 #ffe18f); }"
        "QMenu::icon { padding-left: 8px; }"
        "QMenu::separator { height: 1px; background: #c3d3e6; margin: 4px 6px; }"));
}

QAction *ApplicationMenu::addItem(const QString &caption, const QIcon &icon)
{
    QAction *a = addAction(icon, caption);
    return a;
}

} // namespace widgets
