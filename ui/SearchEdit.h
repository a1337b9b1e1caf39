#pragma once
// What the main window's two incremental search edits share: the search as typed, the
// background that turns red when nothing matches, and the exit when the focus moves on.
#include <QColor>
#include <QString>
#include <functional>

class QLineEdit;
namespace dataset {
class DataSet;
}

namespace ui {

// Moves the list to the first row whose field starts with the edit's text (trimmed of
// blanks and control characters, any case) and paints the edit red when no row does. An
// empty text moves nothing and leaves the edit in the window colour.
void searchAsTyped(QLineEdit *edit, dataset::DataSet &list, const QString &field);

// Runs `onExit` (guarded) when the focus moves from the edit to another control; a menu
// that opens over the window or another window that becomes active leaves it alone.
void onFocusMovedAway(QLineEdit *edit, std::function<void()> onExit);

// Paints the edit's background: the window colour, or another colour through the edit's
// own style sheet (the application's style sheet would otherwise paint every edit white).
void setSearchEditColor(QLineEdit *edit, const QColor &color);
// The colour last given to setSearchEditColor.
QColor searchEditColor(const QLineEdit *edit);

} // namespace ui
