#pragma once
// The message boxes of the report windows (preview, designer, PDF export). The program
// puts its own message box here at start, so that its boxes look alike and its tests
// answer them; without it a plain box without an icon is shown.
#include <QString>
#include <functional>

class QWidget;

namespace report {

enum class MessageButtons { Ok, OkCancel };
constexpr int MessageOk = 1;     // OK
constexpr int MessageCancel = 2; // Cancel, or the box closed

using MessageBoxFunction = std::function<int(const QString &text, const QString &caption, MessageButtons buttons)>;
// An empty function puts the plain box back.
void setMessageBoxFunction(MessageBoxFunction function);

// Shows a message through the program's box; parent is used by the plain box only.
int showMessage(const QString &text, const QString &caption, MessageButtons buttons = MessageButtons::Ok,
                QWidget *parent = nullptr);

} // namespace report
