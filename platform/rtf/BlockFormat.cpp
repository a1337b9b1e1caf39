// Default format of a formatted block, and telling RTF from plain text.
#include "rtf/Rtf.h"

#include <QFont>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

namespace rtf {

QTextCharFormat defaultCharFormat()
{
    QTextCharFormat f;
    f.setFontFamilies(QStringList{QString::fromLatin1(DefaultFontFamily)});
    f.setFontPointSize(DefaultPointSize);
    // Normal weight, no italic and no underline are set explicitly, so merging this format onto
    // text overrides those properties instead of keeping inherited ones.
    f.setFontWeight(QFont::Normal);
    f.setFontItalic(false);
    f.setFontUnderline(false);
    return f;
}

QTextBlockFormat defaultBlockFormat()
{
    QTextBlockFormat f;
    // Matches the default text alignment that setupBlockDocument gives the whole document.
    f.setAlignment(Qt::AlignHCenter);
    return f;
}

void setupBlockDocument(QTextDocument *doc)
{
    doc->clear();
    QFont font(QString::fromLatin1(DefaultFontFamily));
    font.setPointSize(DefaultPointSize);
    doc->setDefaultFont(font);
    QTextOption option = doc->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    doc->setDefaultTextOption(option);
    // After clear() the document holds one empty block; a cursor at its start gives that block the
    // default paragraph and character formats.
    QTextCursor cursor(doc);
    cursor.setBlockFormat(defaultBlockFormat());
    cursor.setBlockCharFormat(defaultCharFormat());
    cursor.setCharFormat(defaultCharFormat());
}

bool isRtf(const QByteArray &data)
{
    // Only the exact, case-sensitive prefix counts, so leading whitespace or "{\RTF" reads as
    // plain text.
    return data.startsWith("{\\rtf");
}

bool isRtf(const QString &text)
{
    return text.startsWith(QLatin1String("{\\rtf"));
}

} // namespace rtf
