#pragma once
// RTF reader and writer for the formatted text blocks (the provider's and the doctor's
// block). A block keeps its whole content, text and formatting, as one RTF document in a
// TEXT column; these functions move that content between the column and a QTextDocument
// that an editor shows or a report draws.
//
// What is kept: the font table and colour table, font name, size in points (half-points
// in the RTF), colour (no colour = the automatic window-text colour, \cf0), bold, italic,
// underline, paragraph alignment (left, centre, right, justified), paragraphs, line
// breaks (U+2028 in the document, \line in the RTF), tabs, and every Unicode character
// (\uN with a code-page 1250 fallback).
//
// The reader also takes RTF from other programs: unknown control words and destinations
// are skipped, \* destinations are skipped, nested groups, \uc, hex escapes in the code
// page of the current font's charset, \plain and \pard resets. Damaged input (unbalanced
// braces, a truncated document, absurd parameters, very deep nesting) never crashes or
// hangs: the reader loads as much as it can make sense of.
#include <QByteArray>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

class QTextDocument;

namespace rtf {

// Default format of a new block: Tahoma 8 pt, the window-text colour (no explicit
// colour), East European charset, paragraphs centred.
inline constexpr const char *DefaultFontFamily = "Tahoma";
inline constexpr int DefaultPointSize = 8;
inline constexpr int DefaultCharset = 238; // EASTEUROPE_CHARSET, code page 1250

// The character format of new text in a block (font, size; colour left automatic).
QTextCharFormat defaultCharFormat();
// The paragraph format of a new block (centred).
QTextBlockFormat defaultBlockFormat();
// Prepares a document to hold a block: default font Tahoma 8 pt, centred paragraphs by
// default, and the format of its first (empty) paragraph set to the defaults above.
// Clears the document.
void setupBlockDocument(QTextDocument *doc);

// True when the data is an RTF document, i.e. starts with "{\rtf".
bool isRtf(const QByteArray &data);
bool isRtf(const QString &text);

// Replaces the content of doc by the block stored in data. The document is first set up
// with setupBlockDocument(). RTF is read as described above; anything that does not
// start with "{\rtf" loads as plain text in the default format, each line a paragraph
// (UTF-8 when the bytes are valid UTF-8, code page 1250 otherwise). Undo history of doc
// is dropped and doc is left unmodified. Never throws on bad input.
void readRtf(const QByteArray &data, QTextDocument *doc);
// The same for a column value that is already text: characters outside ASCII in RTF
// text are taken as the characters they are.
void readRtf(const QString &text, QTextDocument *doc);

// Writes the document as one RTF document, pure 7-bit ASCII (so it can be stored as text
// without any conversion). Each paragraph ends with \par.
QByteArray writeRtf(const QTextDocument *doc);
// writeRtf() as a QString, for a TEXT column.
QString writeRtfString(const QTextDocument *doc);

} // namespace rtf
