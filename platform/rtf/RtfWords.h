#pragma once
// The control words of RTF that the reader knows by name, looked up once per word.
#include <string_view>

namespace rtf {

enum class Word : unsigned char {
    Unknown,
    SkippedDestination, // style sheet, document information, pictures, headers, ...
    FontTable, ColorTable,
    FontCharset, Red, Green, Blue,
    Ansi, AnsiCodePage, Mac, Pc, Pca, DefaultFont,
    Unicode, UnicodeSkip, Binary,
    Plain, Font, FontSize, Color, Bold, Italic, Underline, UnderlineNone,
    ParagraphDefaults, AlignLeft, AlignCenter, AlignRight, AlignJustify,
    ParagraphBreak, Character, // Character: the word stands for WordInfo::ch
};

struct WordInfo {
    Word kind = Word::Unknown;
    char16_t ch = 0;
};

WordInfo lookupWord(std::string_view word);

} // namespace rtf
