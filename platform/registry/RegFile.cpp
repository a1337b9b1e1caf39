#include "registry/RegFile.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace registry {

namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

void skipBlanks(const QString &s, qsizetype &pos)
{
    while (pos < s.size() && isBlank(s[pos]))
        ++pos;
}

bool restIsBlank(const QString &s, qsizetype pos)
{
    skipBlanks(s, pos);
    return pos == s.size();
}

// A quoted text starting at pos (on the opening quote). "\\" stands for a backslash and
// "\"" for a quote; a backslash before any other character is kept as it stands. `put` gets
// the characters of the text one by one. Returns the number of characters, or -1 when the
// text does not close; pos is then past the closing quote.
template <typename Put> qsizetype unquote(const QString &s, qsizetype &pos, Put &&put)
{
    if (pos >= s.size() || s[pos] != u'"')
        return -1;
    ++pos;
    qsizetype n = 0;
    while (pos < s.size()) {
        const QChar c = s[pos++];
        if (c == u'"')
            return n;
        if (c == u'\\' && pos < s.size() && (s[pos] == u'\\' || s[pos] == u'"'))
            put(n++, s[pos++]);
        else
            put(n++, c);
    }
    return -1;
}

// The quoted text at pos, measured first so that it takes no more memory than it needs: a
// line may be many megabytes long. `sized` gets the number of characters, makes room for
// them and returns what stores the character at each index.
template <typename Sized> bool parseQuotedInto(const QString &s, qsizetype &pos, Sized &&sized)
{
    qsizetype end = pos;
    const qsizetype n = unquote(s, end, [](qsizetype, QChar) {});
    if (n < 0)
        return false;
    unquote(s, pos, sized(n));
    return true;
}

bool parseQuoted(const QString &s, qsizetype &pos, QString &out)
{
    return parseQuotedInto(s, pos, [&out](qsizetype n) {
        out.resize(n);
        return [to = out.data()](qsizetype i, QChar c) { to[i] = c; };
    });
}

// The same, straight into the data of a string value (UTF-16LE units and a NUL).
bool parseQuotedValue(const QString &s, qsizetype &pos, RegistryValue &value)
{
    return parseQuotedInto(s, pos, [&value](qsizetype n) {
        value.kind = kind::String;
        value.data = QByteArray((n + 1) * 2, '\0');
        return [to = value.data.data()](qsizetype i, QChar c) {
            to[2 * i] = char(c.unicode() & 0xff);
            to[2 * i + 1] = char(c.unicode() >> 8);
        };
    });
}

QString quote(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out.append(u'"');
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            out.append(u'\\');
        out.append(c);
    }
    out.append(u'"');
    return out;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// 1 to maxDigits hexadecimal digits, nothing else.
bool parseHexNumber(QStringView s, int maxDigits, std::uint32_t &out)
{
    if (s.isEmpty() || s.size() > maxDigits)
        return false;
    std::uint32_t n = 0;
    for (QChar c : s) {
        const int d = hexDigit(c);
        if (d < 0)
            return false;
        n = (n << 4) | std::uint32_t(d);
    }
    out = n;
    return true;
}

// "41,00,42, 00" (a comma after the last byte allowed, no bytes at all allowed), given as the
// pieces of one or more lines that join into the data. Read in one pass where it stands: the
// data may be many megabytes long.
bool parseHexBytes(const QList<QStringView> &pieces, QByteArray &out)
{
    qsizetype size = 0;
    for (QStringView piece : pieces)
        size += piece.size();
    out.clear();
    out.reserve(size / 3 + 1);
    int digits = 0;      // of the byte being read
    std::uint32_t b = 0; // its value so far
    bool closed = false; // a blank came after its digits
    for (QStringView piece : pieces) {
        for (QChar c : piece) {
            if (c == u',') {
                if (digits == 0)
                    return false; // an empty byte
                out.append(char(b));
                digits = 0;
                b = 0;
                closed = false;
            } else if (c.isSpace()) {
                closed = digits > 0;
            } else {
                const int d = hexDigit(c);
                if (d < 0 || closed || ++digits > 2)
                    return false;
                b = (b << 4) | std::uint32_t(d);
            }
        }
    }
    // Nothing but blanks is no data; a comma may follow the last byte.
    if (digits > 0)
        out.append(char(b));
    return true;
}

bool startsWithCI(const QString &s, qsizetype pos, QLatin1StringView word)
{
    return QStringView(s).mid(pos).startsWith(word, Qt::CaseInsensitive);
}

// A string value that can stand in quotes: NUL-terminated UTF-16 with no NUL, line break
// or lone surrogate inside.
bool quotable(const RegistryValue &v, QString &text)
{
    const QByteArray &d = v.data;
    if (v.kind != kind::String || d.size() < 2 || d.size() % 2 != 0 || d[d.size() - 1] != 0
        || d[d.size() - 2] != 0)
        return false;
    text = textOf(d);
    if ((text.size() + 1) * 2 != d.size())
        return false; // a NUL inside
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\n' || c == u'\r')
            return false;
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

} // namespace

QString RegFile::normalizeKey(QStringView path)
{
    QString out;
    out.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i] == u'\\') {
            if (!out.isEmpty() && !out.endsWith(u'\\'))
                out.append(u'\\');
        } else {
            out.append(path[i]);
        }
    }
    if (out.endsWith(u'\\'))
        out.chop(1);
    return out;
}

QString RegFile::fold(const QString &key)
{
    // The same key is looked up again and again (a setting is read for every row of a
    // print run): the last one folded on this thread is remembered.
    thread_local QString lastKey;
    thread_local QString lastFolded;
    if (lastKey.isNull() || key != lastKey) {
        lastFolded = normalizeKey(key).toCaseFolded();
        lastKey = key;
    }
    return lastFolded;
}

RegFile RegFile::unreadable(const QString &why)
{
    RegFile f;
    f.error_ = why;
    return f;
}

// Reads a file into a RegFile line by line. Each kind of line has its own function; a
// function that finds the line malformed records the error and returns false.
class RegFile::Parser {
public:
    explicit Parser(RegFile &f) : f_(f) {}

    void run(const QByteArray &bytes)
    {
        if (!readLines(bytes))
            return;
        for (line_ = 0; line_ < f_.lines_.size(); ++line_)
            if (!parseLine())
                return;
        if (!headerSeen_)
            f_.lines_.clear(); // nothing but blank lines: an empty store
        std::sort(keys_.begin(), keys_.end());
        keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
        f_.sortedKeys_ = std::move(keys_);
    }

private:
    // The file's lines, each decoded on its own: the file is never held as one text beside
    // its lines, so a file of one very long line costs twice its size here, not four times.
    bool readLines(const QByteArray &bytes)
    {
        QByteArrayView body(bytes);
        const bool wide = bytes.startsWith("\xff\xfe");
        if (wide) {
            f_.encoding_ = Encoding::Utf16Le;
            body = body.sliced(2);
            if (body.size() % 2 != 0)
                return failFile(QStringLiteral("the file is not valid UTF-16 text"));
        } else if (bytes.startsWith("\xef\xbb\xbf")) {
            f_.encoding_ = Encoding::Utf8Bom;
            body = body.sliced(3);
        }
        QStringDecoder dec(wide ? QStringDecoder::Utf16LE : QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        // A line ends at LF: one byte in UTF-8, where no character of several bytes holds it,
        // and the unit 0A 00 at an even offset in UTF-16. A byte order mark is taken off the
        // file above, never off a line.
        const QByteArrayView lf = wide ? QByteArrayView("\n\0", 2) : QByteArrayView("\n", 1);
        QStringList lines;
        for (qsizetype start = 0;;) {
            qsizetype end = body.indexOf(lf, start);
            while (wide && end >= 0 && (end - start) % 2 != 0)
                end = body.indexOf(lf, end + 1);
            QString line = dec.decode(body.sliced(start, (end < 0 ? body.size() : end) - start));
            if (lines.isEmpty() && end >= 0 && line.endsWith(u'\r'))
                f_.eol_ = QStringLiteral("\r\n");
            if (line.endsWith(u'\r'))
                line.chop(1);
            if (line.contains(QChar(0)))
                return failFile(QStringLiteral("the file holds a NUL character"));
            lines.append(std::move(line));
            if (end < 0)
                break;
            start = end + lf.size();
        }
        if (dec.hasError())
            return failFile(wide ? QStringLiteral("the file is not valid UTF-16 text")
                                 : QStringLiteral("the file is not valid UTF-8 text"));
        f_.finalEol_ = lines.size() > 1 && lines.last().isEmpty();
        if (f_.finalEol_ || (lines.size() == 1 && lines[0].isEmpty()))
            lines.removeLast();
        f_.lines_ = std::move(lines);
        return true;
    }

    bool parseLine()
    {
        const QString &line = f_.lines_[line_];
        qsizetype pos = 0;
        skipBlanks(line, pos);
        if (pos == line.size())
            return true;
        if (!headerSeen_)
            return headerLine(line);
        switch (line[pos].unicode()) {
        case u';': return true;
        case u'[': return keyLine(line);
        default: return valueLine(line, pos);
        }
    }

    bool headerLine(const QString &line)
    {
        if (line.trimmed() != kHeader)
            return fail(QStringLiteral("expected \"%1\"").arg(kHeader));
        headerSeen_ = true;
        return true;
    }

    // [HKEY_...\key\...]
    bool keyLine(const QString &line)
    {
        const QStringView trimmed = QStringView(line).trimmed();
        if (!trimmed.endsWith(u']'))
            return fail(QStringLiteral("a key line must end with ']'"));
        const QStringView path = trimmed.sliced(1, trimmed.size() - 2);
        QString folded = normalizeKey(path).toCaseFolded();
        if (path.startsWith(u'-') || !folded.startsWith(QLatin1StringView("hkey_")))
            return fail(QStringLiteral("a key path must begin with its root (HKEY_...)"));
        Section s;
        s.folded = folded;
        s.headerLine = line_;
        f_.sectionsByKey_[folded].append(int(f_.sections_.size()));
        f_.sections_.append(s);
        keys_.push_back(std::move(folded));
        return true;
    }

    // "name"=<data> or @=<data>
    bool valueLine(const QString &line, qsizetype pos)
    {
        if (f_.sections_.isEmpty())
            return fail(QStringLiteral("a value before the first key"));
        Entry e;
        e.firstLine = line_;
        if (line[pos] == u'@')
            ++pos;
        else if (!parseQuoted(line, pos, e.name))
            return fail(QStringLiteral("expected a quoted value name or @"));
        skipBlanks(line, pos);
        if (pos >= line.size() || line[pos] != u'=')
            return fail(QStringLiteral("expected '=' after the value name"));
        ++pos;
        skipBlanks(line, pos);
        if (!valueData(line, pos, e))
            return false;
        f_.sections_.last().entries.append(e);
        return true;
    }

    bool valueData(const QString &line, qsizetype pos, Entry &e)
    {
        if (pos < line.size() && line[pos] == u'"') {
            if (!parseQuotedValue(line, pos, e.value) || !restIsBlank(line, pos))
                return fail(QStringLiteral("a quoted value must end with '\"'"));
            return true;
        }
        if (startsWithCI(line, pos, QLatin1StringView("dword:"))) {
            std::uint32_t n = 0;
            if (!parseHexNumber(QStringView(line).mid(pos + 6).trimmed(), 8, n))
                return fail(QStringLiteral("dword: needs 1 to 8 hexadecimal digits"));
            e.value = integerValue(n);
            return true;
        }
        if (startsWithCI(line, pos, QLatin1StringView("hex")))
            return hexData(line, pos + 3, e);
        return fail(QStringLiteral("unknown kind of value"));
    }

    // hex:... or hex(N):..., continued on the next lines after a trailing '\'.
    bool hexData(const QString &line, qsizetype pos, Entry &e)
    {
        std::uint32_t k = kind::Binary;
        if (pos < line.size() && line[pos] == u'(') {
            const qsizetype close = line.indexOf(u')', pos);
            if (close < 0 || !parseHexNumber(QStringView(line).mid(pos + 1, close - pos - 1), 8, k))
                return fail(QStringLiteral("hex(N): needs a hexadecimal kind"));
            pos = close + 1;
        }
        if (pos >= line.size() || line[pos] != u':')
            return fail(QStringLiteral("expected ':' after hex"));
        // The data where it stands: on this line, and on the next while a line ends with a
        // backslash.
        QList<QStringView> pieces;
        QStringView piece = QStringView(line).sliced(pos + 1).trimmed();
        while (piece.endsWith(u'\\')) {
            pieces.append(piece.chopped(1));
            if (line_ + 1 >= f_.lines_.size())
                return fail(QStringLiteral("hex data continues past the end of the file"));
            ++line_;
            ++e.lineCount;
            piece = QStringView(f_.lines_[line_]).trimmed();
        }
        pieces.append(piece);
        e.value.kind = k;
        if (!parseHexBytes(pieces, e.value.data))
            return fail(QStringLiteral("hex data must be bytes of two hexadecimal digits separated by commas"));
        return true;
    }

    bool failFile(const QString &what)
    {
        f_.error_ = what;
        return false;
    }

    bool fail(const QString &what)
    {
        f_.error_ = QStringLiteral("line %1: %2").arg(line_ + 1).arg(what);
        f_.sections_.clear();
        f_.sectionsByKey_.clear();
        keys_.clear();
        return false;
    }

    RegFile &f_;
    int line_ = 0;
    bool headerSeen_ = false;
    std::vector<QString> keys_;
};

RegFile RegFile::parse(const QByteArray &bytes)
{
    RegFile f;
    Parser(f).run(bytes);
    return f;
}

bool RegFile::keyExists(const QString &key) const
{
    const QString k = fold(key);
    if (k.isEmpty())
        return false;
    if (sectionsByKey_.contains(k))
        return true;
    // A key below it: the keys beginning with "k\" stand together in the sorted list,
    // starting where "k\" would go.
    const QString below = k + u'\\';
    const auto it = std::lower_bound(sortedKeys_.cbegin(), sortedKeys_.cend(), below);
    return it != sortedKeys_.cend() && it->startsWith(below);
}

const RegistryValue *RegFile::value(const QString &key, const QString &name) const
{
    const auto it = sectionsByKey_.constFind(fold(key));
    if (it == sectionsByKey_.cend())
        return nullptr;
    const QList<int> &idx = *it;
    for (auto s = idx.crbegin(); s != idx.crend(); ++s) {
        const QList<Entry> &entries = sections_[*s].entries;
        for (auto e = entries.crbegin(); e != entries.crend(); ++e)
            if (e->name.compare(name, Qt::CaseInsensitive) == 0)
                return &e->value;
    }
    return nullptr;
}

QStringList RegFile::formatValue(const QString &name, const RegistryValue &value)
{
    const QString lead = (name.isEmpty() ? QStringLiteral("@") : quote(name)) + u'=';
    QString text;
    if (quotable(value, text))
        return {lead + quote(text)};
    if (value.kind == kind::Integer && value.data.size() == 4) {
        std::uint32_t n = 0;
        for (int b = 3; b >= 0; --b)
            n = (n << 8) | std::uint8_t(value.data[b]);
        return {lead + QStringLiteral("dword:%1").arg(n, 8, 16, QLatin1Char('0'))};
    }
    QString line = lead
        + (value.kind == kind::Binary ? QStringLiteral("hex:")
                                      : QStringLiteral("hex(%1):").arg(value.kind, 0, 16));
    QStringList out;
    for (qsizetype b = 0; b < value.data.size(); ++b) {
        const bool last = b + 1 == value.data.size();
        if (line.size() + 3 > 78) {
            out.append(line + u'\\');
            line = QStringLiteral("  ");
        }
        line += QStringLiteral("%1").arg(std::uint8_t(value.data[b]), 2, 16, QLatin1Char('0'));
        if (!last)
            line += u',';
    }
    out.append(line);
    return out;
}

QStringList RegFile::linesWithValue(const QString &key, const QString &name, const RegistryValue *value) const
{
    QStringList lines = lines_;
    if (lines.isEmpty())
        lines << kHeader << QString();

    const QString folded = fold(key);
    const auto it = sectionsByKey_.constFind(folded);
    if (it == sectionsByKey_.cend()) {
        // A new key goes at the end, in a section of its own.
        if (!lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(u'[' + normalizeKey(key) + u']');
        if (value)
            lines.append(formatValue(name, *value));
        lines.append(QString());
        return lines;
    }
    if (!value)
        return lines;

    // The last section of the key holds the change: a value there overrides any before it.
    const Section &s = sections_[it->last()];
    for (auto e = s.entries.crbegin(); e != s.entries.crend(); ++e) {
        if (e->name.compare(name, Qt::CaseInsensitive) == 0) {
            // The value keeps the spelling of its name, as in the registry.
            const QStringList formatted = formatValue(e->name, *value);
            lines.remove(e->firstLine, e->lineCount);
            for (qsizetype j = 0; j < formatted.size(); ++j)
                lines.insert(e->firstLine + j, formatted[j]);
            return lines;
        }
    }
    const QStringList formatted = formatValue(name, *value);
    const int at = s.entries.isEmpty() ? s.headerLine + 1
                                       : s.entries.last().firstLine + s.entries.last().lineCount;
    for (qsizetype j = 0; j < formatted.size(); ++j)
        lines.insert(at + j, formatted[j]);
    return lines;
}

QByteArray RegFile::withKey(const QString &key) const
{
    return encode(linesWithValue(key, QString(), nullptr));
}

QByteArray RegFile::withValue(const QString &key, const QString &name, const RegistryValue &value) const
{
    return encode(linesWithValue(key, name, &value));
}

QByteArray RegFile::encode(const QStringList &lines) const
{
    QString text = lines.join(eol_);
    if (finalEol_ || lines_.isEmpty())
        text += eol_;
    switch (encoding_) {
    case Encoding::Utf16Le: {
        QStringEncoder enc(QStringEncoder::Utf16LE);
        return QByteArray("\xff\xfe", 2) + QByteArray(enc.encode(text));
    }
    case Encoding::Utf8Bom:
        return QByteArray("\xef\xbb\xbf") + text.toUtf8();
    case Encoding::Utf8:
        break;
    }
    return text.toUtf8();
}

} // namespace registry
