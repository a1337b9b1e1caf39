#pragma once
// What the program's small dialogs (pool editor, range chooser, configuration) share: their
// buttons, made for the keyboard as well as the mouse, and the open-file dialog.
#include "widgets/ImageList.h"

#include <QString>

class QSize;
class QWidget;
namespace widgets {
class GlowButton;
}

// The 32-pixel pictures of the program's buttons (the main window's list).
const widgets::ImageList &poolImages();

// A button of the dialogs' bottom row: caption beside picture `image` of poolImages(),
// made a keyboard button (ui/KeyboardButton.h).
widgets::GlowButton *poolDialogButton(const QString &caption, int image, const QSize &size);

// An open-file dialog over owner; the chosen file's full name, or an empty text when the
// user cancels. The filter reads "shown text|pattern|shown text|pattern...". The dialog opens
// in the folder last picked in a dialog of the same title while the program runs.
QString chooseOpenFile(QWidget *owner, const QString &title, const QString &filter, const QString &defaultExt);
