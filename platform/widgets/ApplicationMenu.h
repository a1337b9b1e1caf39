#pragma once
// The application menu that the round button opens: large items with 32-pixel pictures.
#include <QMenu>

namespace widgets {

class ApplicationMenu : public QMenu {
    Q_OBJECT
public:
    explicit ApplicationMenu(QWidget *parent = nullptr);
    QAction *addItem(const QString &caption, const QIcon &icon);
};

} // namespace widgets
