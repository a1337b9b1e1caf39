#pragma once
// What the main window's two incremental search edits share: the exit when the focus
// moves on, and the background that turns red when nothing matches.
#include <QColor>
#include <functional>

class QLineEdit;

namespace ui {

// Runs `onExit` (guarded) when the focus moves from the edit to another control; a menu
// that opens over the window or another window that becomes active leaves it alone.
void onFocusMovedAway(QLineEdit *edit, std::function<void()> onExit);

// Paints the edit's background: the window colour, or another colour through the edit's
// own style sheet (the application's style sheet would otherwise paint every edit white).
void setSearchEditColor(QLineEdit *edit, const QColor &color);
// The colour last given to setSearchEditColor.
QColor searchEditColor(const QLineEdit *edit);

} // namespace ui
