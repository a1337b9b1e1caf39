#pragma once
// Brings a top-level window to the front: restored when it is minimised, raised and
// given the focus.
class QWidget;

namespace widgets {

void bringToFront(QWidget *window);

} // namespace widgets
