#pragma once
// The control words of RTF that the reader knows by name.
#include <QByteArray>

namespace rtf {

// A destination whose content is never text of the document (style sheet, document
// information, pictures, headers, fields' instructions, ...).
bool isSkippedDestination(const QByteArray &word);
// \ul and its kinds (\uld, \uldb, \ulw, \ulwave, ...). Not \ulc (the underline
// colour) nor \ulnone.
bool isUnderlineOn(const QByteArray &word);
// The character a control word stands for (\line U+2028, \tab, \emdash, ...); 0 when the
// word is not a character.
char16_t characterOfWord(const QByteArray &word);

} // namespace rtf
