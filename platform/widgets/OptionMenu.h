#pragma once
// A popup menu whose items carry a title and description lines. An item's text is the
// title followed, for each description line, by the two characters backslash and "n"
// and the line (the characters are stored as they stand; they are no line break). The
// menu shows the title and each line under it in a smaller note font; a disabled item
// greys both. Checkable actions show their tick at the left.
#include <QMenu>

namespace widgets {

class OptionMenu : public QMenu {
    Q_OBJECT
public:
    explicit OptionMenu(QWidget *parent = nullptr);
    // Adds an item with the given caption; checkable items toggle their own tick on a
    // click before triggered() fires.
    QAction *addOption(const QString &caption, bool checkable = false);

    // Splits a caption into its title and description lines.
    static QStringList splitCaption(const QString &caption);
};

} // namespace widgets
