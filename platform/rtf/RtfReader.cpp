// RTF reader: a single pass over the bytes with an explicit stack of group states, so
// neither deep nesting nor damaged input can overflow the call stack or loop forever.
#include "rtf/CodePage.h"
#include "rtf/Rtf.h"
#include "rtf/RtfWords.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QStringDecoder>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <vector>

namespace rtf {
namespace {

// Groups deeper than this share the state of the deepest saved group; real documents
// stay far below it, and it bounds the memory a hostile file can make us use.
constexpr int MaxSavedDepth = 4096;
constexpr int MaxHalfPoints = 3276; // 1638 pt
constexpr int MaxControlWordLength = 32;

// Font index of text with no \f of its own: the document's default font (\deff). No
// parameter can be INT_MIN, see readParameter().
constexpr int DefaultFont = INT_MIN;

enum class Dest : unsigned char { Text, Skip, FontTable, ColorTable };

struct CharState {
    int font = DefaultFont;
    int halfPoints = 24;
    int color = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const CharState &) const = default;
};

struct GroupState {
    CharState chr;
    Qt::Alignment align = Qt::AlignLeft;
    int uc = 1;
    Dest dest = Dest::Text;
};

struct FontEntry {
    QString name;
    int charset = 1;
};

class Reader {
public:
    Reader(const QByteArray &data, QTextDocument *doc, bool rawIsUtf8)
        : p_(data.constData()), size_(data.size()), cursor_(doc), rawIsUtf8_(rawIsUtf8)
    {
    }

    void run();

private:
    // Scanning the bytes.
    bool step();
    bool readEscape();
    void readControlWord();
    int readParameter(bool *hasParam);
    void skipBinary(qsizetype length);
    void readHexByte();
    void plainByte(unsigned char b);

    // Tokens.
    void controlWord(const WordInfo &word, bool hasParam, int param);
    bool destinationWord(const WordInfo &word, bool hasParam, int param);
    void fontTableWord(const WordInfo &word, bool hasParam, int param);
    void colorTableWord(const WordInfo &word, int param);
    void textWord(const WordInfo &word, bool hasParam, int param);
    void controlSymbol(char c);
    void textByte(unsigned char b, bool fromHex);
    void openGroup();
    bool closeGroup(); // false when the document's outermost group has closed
    bool consumeSkip();

    // Text.
    void flushBytes();
    void appendChars(const QString &s);
    void appendChar(char16_t ch);
    void flushRun();
    void paragraphBreak();
    void finishParagraph();
    void materializeBreak();
    void commitFont();
    void commitColor();

    int codePageForText() const;
    const CodePageDecoder &decoder(int codePage);
    QTextCharFormat charFormat(const CharState &s) const;

    const char *p_;
    qsizetype size_;
    qsizetype pos_ = 0;
    bool rootSeen_ = false; // text before the first group is not part of the document
    QTextCursor cursor_;
    bool rawIsUtf8_;

    GroupState cur_;
    std::vector<GroupState> stack_;
    long long unsavedDepth_ = 0; // groups opened beyond MaxSavedDepth
    int skipChars_ = 0;          // fallback characters still to drop after \uN

    int docCodePage_ = 1252;
    int defaultFont_ = 0;
    QHash<int, FontEntry> fonts_;
    std::map<int, CodePageDecoder> decoders_;

    // Font table entry being read.
    int entryFont_ = INT_MIN; // INT_MIN: no \f seen yet
    int entryCharset_ = 1;
    QString entryName_;
    // Colour table entry being read.
    std::vector<QColor> colors_;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colorSet_ = false;

    // Bytes waiting to be decoded (raw text or \'xx escapes, not mixed).
    QByteArray bytes_;
    bool bytesFromHex_ = false;

    // The run of text waiting to go into the document, and its format.
    QString run_;
    CharState runState_;
    bool breakPending_ = false;
};

int Reader::codePageForText() const
{
    int charset = 1;
    if (cur_.dest == Dest::FontTable) {
        charset = entryCharset_;
    } else {
        const int font = cur_.chr.font != DefaultFont ? cur_.chr.font : defaultFont_;
        if (auto it = fonts_.constFind(font); it != fonts_.constEnd())
            charset = it->charset;
    }
    const int cp = codePageOfCharset(charset);
    return cp ? cp : docCodePage_;
}

const CodePageDecoder &Reader::decoder(int codePage)
{
    auto it = decoders_.find(codePage);
    if (it == decoders_.end())
        it = decoders_.emplace(codePage, CodePageDecoder(codePage)).first;
    return it->second;
}

void Reader::flushBytes()
{
    if (bytes_.isEmpty())
        return;
    QString s;
    if (rawIsUtf8_ && !bytesFromHex_)
        s = QString::fromUtf8(bytes_);
    else
        s = decoder(codePageForText()).decode(bytes_);
    bytes_.clear();
    appendChars(s);
}

void Reader::appendChars(const QString &s)
{
    for (QChar c : s)
        appendChar(c.unicode());
}

void Reader::appendChar(char16_t ch)
{
    switch (cur_.dest) {
    case Dest::Skip:
        return;
    case Dest::ColorTable:
        if (ch == u';')
            commitColor();
        return;
    case Dest::FontTable:
        if (ch == u';')
            commitFont();
        else if (ch >= 0x20)
            entryName_.append(QChar(ch));
        return;
    case Dest::Text:
        break;
    }
    // Characters the document model would take for structure, or that mean nothing.
    if (ch == 0 || ch == 0xFFFC || ch == 0xFDD0 || ch == 0xFDD1)
        return;
    if (ch == u'\r' || ch == u'\n' || ch == 0x2029) {
        paragraphBreak();
        return;
    }
    materializeBreak();
    if (!run_.isEmpty() && !(runState_ == cur_.chr))
        flushRun();
    if (run_.isEmpty())
        runState_ = cur_.chr;
    run_.append(QChar(ch));
}

QTextCharFormat Reader::charFormat(const CharState &s) const
{
    QTextCharFormat f;
    const int font = s.font != DefaultFont ? s.font : defaultFont_;
    auto it = fonts_.constFind(font);
    if (it == fonts_.constEnd() && s.font != DefaultFont)
        it = fonts_.constFind(defaultFont_);
    if (it != fonts_.constEnd() && !it->name.isEmpty())
        f.setFontFamilies(QStringList{it->name});
    f.setFontPointSize(s.halfPoints / 2.0);
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.italic);
    f.setFontUnderline(s.underline);
    if (s.color >= 0 && static_cast<size_t>(s.color) < colors_.size() && colors_[s.color].isValid())
        f.setForeground(colors_[s.color]);
    return f;
}

void Reader::flushRun()
{
    if (run_.isEmpty())
        return;
    // A surrogate without its partner cannot be shown; replace it.
    for (qsizetype i = 0; i < run_.size(); ++i) {
        const QChar c = run_.at(i);
        if (c.isHighSurrogate() && i + 1 < run_.size() && run_.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            run_[i] = QChar::ReplacementCharacter;
        }
    }
    cursor_.insertText(run_, charFormat(runState_));
    run_.clear();
}

void Reader::materializeBreak()
{
    if (!breakPending_)
        return;
    breakPending_ = false;
    cursor_.insertBlock();
}

void Reader::finishParagraph()
{
    QTextBlockFormat bf = cursor_.blockFormat();
    bf.setAlignment(cur_.align);
    cursor_.setBlockFormat(bf);
    cursor_.setBlockCharFormat(charFormat(cur_.chr));
}

// \par: the paragraph ends here with the paragraph properties now in force. The next
// paragraph is only created when something follows, so the \par that closes the last
// paragraph of a document adds no empty paragraph.
void Reader::paragraphBreak()
{
    if (cur_.dest != Dest::Text)
        return;
    flushBytes();
    flushRun();
    materializeBreak();
    finishParagraph();
    breakPending_ = true;
}

void Reader::commitFont()
{
    if (entryFont_ != INT_MIN) {
        QString name = entryName_.trimmed();
        fonts_.insert(entryFont_, FontEntry{name, entryCharset_});
    }
    entryFont_ = INT_MIN;
    entryCharset_ = 1;
    entryName_.clear();
}

void Reader::commitColor()
{
    colors_.push_back(colorSet_ ? QColor(red_, green_, blue_) : QColor());
    red_ = green_ = blue_ = 0;
    colorSet_ = false;
}

void Reader::openGroup()
{
    flushBytes();
    skipChars_ = 0;
    if (stack_.size() < MaxSavedDepth)
        stack_.push_back(cur_);
    else
        ++unsavedDepth_;
}

bool Reader::closeGroup()
{
    flushBytes();
    skipChars_ = 0;
    if (unsavedDepth_ > 0) {
        --unsavedDepth_;
        return true;
    }
    if (stack_.empty())
        return false;
    const Dest closing = cur_.dest;
    const GroupState outer = stack_.back();
    if (stack_.size() == 1) // the document's own group
        return false;
    if (closing == Dest::FontTable && (entryFont_ != INT_MIN || !entryName_.trimmed().isEmpty()))
        commitFont();
    cur_ = outer;
    stack_.pop_back();
    return true;
}

// Drops one fallback character after \uN; true when the token was dropped.
bool Reader::consumeSkip()
{
    if (skipChars_ <= 0)
        return false;
    --skipChars_;
    return true;
}

void Reader::textByte(unsigned char b, bool fromHex)
{
    if (consumeSkip())
        return;
    if (cur_.dest == Dest::Skip)
        return;
    if (!bytes_.isEmpty() && bytesFromHex_ != fromHex)
        flushBytes();
    bytesFromHex_ = fromHex;
    bytes_.append(static_cast<char>(b));
}

void Reader::controlSymbol(char c)
{
    switch (c) {
    case '\\':
    case '{':
    case '}':
        textByte(static_cast<unsigned char>(c), false);
        return;
    case '*':
        // An ignorable destination: we read none of them.
        flushBytes();
        cur_.dest = Dest::Skip;
        return;
    case '\n':
    case '\r':
        if (consumeSkip())
            return;
        paragraphBreak();
        return;
    default:
        break;
    }
    flushBytes();
    if (consumeSkip())
        return;
    switch (c) {
    case '~': appendChar(0x00A0); break;
    case '-': appendChar(0x00AD); break;
    case '_': appendChar(0x2011); break;
    default: break; // \| \: and unknown symbols mean nothing here
    }
}

void Reader::controlWord(const WordInfo &w, bool hasParam, int param)
{
    flushBytes();
    if (consumeSkip())
        return;
    if (cur_.dest == Dest::Skip)
        return; // nothing inside a skipped destination matters, not even another one
    if (destinationWord(w, hasParam, param))
        return;
    switch (cur_.dest) {
    case Dest::Skip: return;
    case Dest::FontTable: fontTableWord(w, hasParam, param); return;
    case Dest::ColorTable: colorTableWord(w, param); return;
    case Dest::Text: textWord(w, hasParam, param); return;
    }
}

// Words that start a destination or concern Unicode characters, wherever they stand.
bool Reader::destinationWord(const WordInfo &w, bool hasParam, int param)
{
    switch (w.kind) {
    case Word::FontTable:
        cur_.dest = Dest::FontTable;
        entryFont_ = INT_MIN;
        entryCharset_ = 1;
        entryName_.clear();
        return true;
    case Word::ColorTable:
        cur_.dest = Dest::ColorTable;
        colors_.clear();
        red_ = green_ = blue_ = 0;
        colorSet_ = false;
        return true;
    case Word::SkippedDestination: cur_.dest = Dest::Skip; return true;
    case Word::UnicodeSkip: cur_.uc = std::clamp(param, 0, 64); return true;
    case Word::Unicode: {
        const int code = param < 0 ? param + 65536 : param;
        if (hasParam && code >= 0 && code <= 0xFFFF)
            appendChar(static_cast<char16_t>(code));
        skipChars_ = cur_.uc;
        return true;
    }
    default: return false;
    }
}

void Reader::fontTableWord(const WordInfo &w, bool hasParam, int param)
{
    if (w.kind == Word::Font) {
        if (entryFont_ != INT_MIN || !entryName_.trimmed().isEmpty())
            commitFont();
        entryFont_ = hasParam ? param : 0;
    } else if (w.kind == Word::FontCharset) {
        entryCharset_ = param;
    }
}

void Reader::colorTableWord(const WordInfo &w, int param)
{
    if (w.kind == Word::Red || w.kind == Word::Green || w.kind == Word::Blue) {
        const int v = std::clamp(param, 0, 255);
        (w.kind == Word::Red ? red_ : w.kind == Word::Green ? green_ : blue_) = v;
        colorSet_ = true;
    }
}

// Words in the document's text: document settings, character and paragraph formatting.
void Reader::textWord(const WordInfo &w, bool hasParam, int param)
{
    const bool on = !hasParam || param != 0;
    switch (w.kind) {
    // Document-wide settings.
    case Word::AnsiCodePage:
        if (param > 0 && param < 100000)
            docCodePage_ = param;
        break;
    case Word::Ansi: docCodePage_ = 1252; break;
    case Word::Mac: docCodePage_ = 10000; break;
    case Word::Pc: docCodePage_ = 437; break;
    case Word::Pca: docCodePage_ = 850; break;
    case Word::DefaultFont: defaultFont_ = param; break;
    // Character formatting.
    case Word::Plain: cur_.chr = CharState{}; break;
    case Word::Font: cur_.chr.font = hasParam ? param : 0; break;
    case Word::FontSize: cur_.chr.halfPoints = hasParam ? std::clamp(param, 1, MaxHalfPoints) : 24; break;
    case Word::Color: cur_.chr.color = hasParam ? param : 0; break;
    case Word::Bold: cur_.chr.bold = on; break;
    case Word::Italic: cur_.chr.italic = on; break;
    case Word::Underline: cur_.chr.underline = on; break;
    case Word::UnderlineNone: cur_.chr.underline = false; break;
    // Paragraph formatting.
    case Word::ParagraphDefaults:
    case Word::AlignLeft: cur_.align = Qt::AlignLeft; break;
    case Word::AlignCenter: cur_.align = Qt::AlignHCenter; break;
    case Word::AlignRight: cur_.align = Qt::AlignRight; break;
    case Word::AlignJustify: cur_.align = Qt::AlignJustify; break;
    // Breaks and characters.
    case Word::ParagraphBreak: paragraphBreak(); break;
    case Word::Character: appendChar(w.ch); break;
    default: break; // a word this reader has no use for
    }
}

void Reader::run()
{
    cursor_.beginEditBlock();
    while (pos_ < size_ && step()) {
    }
    flushBytes();
    flushRun();
    if (!breakPending_)
        finishParagraph();
    cursor_.endEditBlock();
}

// Reads one token; false once the document's outermost group has closed or the data
// ends inside an escape.
bool Reader::step()
{
    const char c = p_[pos_++];
    switch (c) {
    case '{':
        openGroup();
        rootSeen_ = true;
        return true;
    case '}': return closeGroup();
    case '\\': return readEscape();
    default: plainByte(static_cast<unsigned char>(c)); return true;
    }
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// After a backslash: a control word, a \'xx byte or a control symbol.
bool Reader::readEscape()
{
    if (pos_ >= size_)
        return false;
    const char d = p_[pos_];
    if (isAsciiLetter(d)) {
        readControlWord();
    } else if (d == '\'') {
        ++pos_;
        readHexByte();
    } else {
        ++pos_;
        controlSymbol(d);
    }
    return true;
}

void Reader::readControlWord()
{
    const qsizetype start = pos_;
    while (pos_ < size_ && isAsciiLetter(p_[pos_]))
        ++pos_;
    const WordInfo word = pos_ - start <= MaxControlWordLength
                              ? lookupWord(std::string_view(p_ + start, static_cast<size_t>(pos_ - start)))
                              : WordInfo{};
    bool hasParam = false;
    const int param = readParameter(&hasParam);
    if (word.kind == Word::Binary)
        skipBinary(hasParam && param > 0 ? param : 0);
    else
        controlWord(word, hasParam, param);
}

// The optional signed number after a control word, clamped to int, and the one space
// that ends it. The result is never INT_MIN.
int Reader::readParameter(bool *hasParam)
{
    bool negative = false;
    long long value = 0;
    if (pos_ + 1 < size_ && p_[pos_] == '-' && p_[pos_ + 1] >= '0' && p_[pos_ + 1] <= '9') {
        negative = true;
        ++pos_;
    }
    while (pos_ < size_ && p_[pos_] >= '0' && p_[pos_] <= '9') {
        *hasParam = true;
        if (value < INT_MAX)
            value = value * 10 + (p_[pos_] - '0');
        ++pos_;
    }
    if (pos_ < size_ && p_[pos_] == ' ')
        ++pos_;
    value = std::min<long long>(value, INT_MAX);
    return static_cast<int>(negative ? -value : value);
}

// \binN: binary data is skipped whole, whatever bytes it holds.
void Reader::skipBinary(qsizetype length)
{
    flushBytes();
    consumeSkip();
    pos_ += std::min<qsizetype>(length, size_ - pos_);
}

// \'xx: one byte of text in the current code page; an incomplete escape is dropped.
void Reader::readHexByte()
{
    int v = 0;
    int digits = 0;
    while (digits < 2 && pos_ < size_) {
        const char h = p_[pos_];
        int nib;
        if (h >= '0' && h <= '9')
            nib = h - '0';
        else if (h >= 'a' && h <= 'f')
            nib = h - 'a' + 10;
        else if (h >= 'A' && h <= 'F')
            nib = h - 'A' + 10;
        else
            break;
        v = v * 16 + nib;
        ++digits;
        ++pos_;
    }
    if (digits == 2)
        textByte(static_cast<unsigned char>(v), true);
}

// A byte outside any escape: text, unless it is a line end or control byte of the file
// or stands before the document's first group.
void Reader::plainByte(unsigned char b)
{
    if (b == '\r' || b == '\n' || (b < 0x20 && b != '\t'))
        return;
    if (!rootSeen_)
        return;
    if (b == '\t') {
        flushBytes();
        if (!consumeSkip())
            appendChar(u'\t');
        return;
    }
    textByte(b, false);
}

} // namespace

static void readPlainText(const QString &text, QTextDocument *doc)
{
    QString clean;
    clean.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0 || u == 0xFFFC)
            continue;
        clean.append(u == 0xFDD0 || u == 0xFDD1 ? QChar(u'\n') : c);
    }
    QTextCursor cursor(doc);
    cursor.insertText(clean, defaultCharFormat());
}

static void load(QTextDocument *doc, const std::function<void()> &fill)
{
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    setupBlockDocument(doc);
    fill();
    doc->setUndoRedoEnabled(undo);
    doc->setModified(false); // freshly loaded: nothing for the user to save yet
}

void readRtf(const QByteArray &data, QTextDocument *doc)
{
    load(doc, [&] {
        if (isRtf(data)) {
            Reader(data, doc, false).run();
        } else {
            QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            QString text = utf8.decode(data);
            if (utf8.hasError())
                text = CodePageDecoder(1250).decode(data);
            readPlainText(text, doc);
        }
    });
}

void readRtf(const QString &text, QTextDocument *doc)
{
    load(doc, [&] {
        if (isRtf(text)) {
            const QByteArray bytes = text.toUtf8();
            Reader(bytes, doc, bytes.size() != text.size()).run();
        } else {
            readPlainText(text, doc);
        }
    });
}

} // namespace rtf
