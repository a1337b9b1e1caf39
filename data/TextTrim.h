#pragma once
// Trimming as the program's edits and files need it: blanks and control characters
// (codes up to 32) removed at both ends.
#include <QString>

namespace textutil {

QString trimControls(const QString &text);

} // namespace textutil
