#pragma once
// Glow buttons of the program's dialogs made for the keyboard.

namespace widgets {
class GlowButton;
}

// A dialog's glow button for the keyboard: Tab reaches it, Space or Enter presses it, and
// a frame shows that it has the focus.
void makeKeyboardButton(widgets::GlowButton *button);
