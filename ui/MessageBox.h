#pragma once
// The program's message boxes: a text, a caption and the buttons; no icon. Returns
// kOk (1) for OK or Yes, kCancel (2) for Cancel, No or a closed box. Tests install an
// answerer that sees each box instead of the user.
#include <QString>
#include <functional>

namespace ui {

enum class Buttons { Ok, OkCancel };

constexpr int kOk = 1;
constexpr int kCancel = 2;

int messageBox(const QString &text, const QString &caption, Buttons buttons = Buttons::Ok);

// A question whose OK does something that cannot be undone (marks numbers as used), asked
// right after other work whose window stood where the box comes up. For its first
// kConfirmationGuardMs after it appears on the screen the box takes no mouse or key input
// and its buttons are disabled, so that a click or a key meant for the window before it
// cannot answer it. OK and Cancel; the answerer sees it as Buttons::OkCancel.
int confirmation(const QString &text, const QString &caption);
constexpr int kConfirmationGuardMs = 500;

// Replaces the dialog for tests: the function gets text, caption and buttons and returns
// the answer. Pass an empty function to restore the dialog.
using MessageBoxAnswerer = std::function<int(const QString &text, const QString &caption, Buttons buttons)>;
void setMessageBoxAnswerer(MessageBoxAnswerer answerer);

} // namespace ui
