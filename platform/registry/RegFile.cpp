#include "registry/RegFile.h"

#include <QStringDecoder>
#include <QStringEncoder>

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
// "\"" for a quote; a backslash before any other character is kept as it stands.
bool parseQuoted(const QString &s, qsizetype &pos, QString &out)
{
    if (pos >= s.size() || s[pos] != u'"')
        return false;
    ++pos;
    out.clear();
    while (pos < s.size()) {
        const QChar c = s[pos++];
        if (c == u'"')
            return true;
        if (c == u'\\' && pos < s.size() && (s[pos] == u'\\' || s[pos] == u'"'))
            out.append(s[pos++]);
        else
            out.append(c);
    }
    return false;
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

// "41,00,42, 00" (a comma after the last byte allowed, no bytes at all allowed).
bool parseHexBytes(QStringView s, QByteArray &out)
{
    out.clear();
    if (s.trimmed().isEmpty())
        return true;
    const auto parts = s.split(u',');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QStringView t = parts[i].trimmed();
        if (t.isEmpty() && i == parts.size() - 1 && i > 0)
            break;
        std::uint32_t b = 0;
        if (!parseHexNumber(t, 2, b))
            return false;
        out.append(char(b));
    }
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

QString RegFile::normalizeKey(const QString &path)
{
    return path.split(u'\\', Qt::SkipEmptyParts).join(u'\\');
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

RegFile RegFile::parse(const QByteArray &bytes)
{
    RegFile f;
    QString text;
    if (bytes.startsWith("\xff\xfe")) {
        f.encoding_ = Encoding::Utf16Le;
        QStringDecoder dec(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        text = dec.decode(bytes.mid(2));
        if (dec.hasError() || bytes.size() % 2 != 0) {
            f.error_ = QStringLiteral("the file is not valid UTF-16 text");
            return f;
        }
    } else {
        QByteArray body = bytes;
        if (bytes.startsWith("\xef\xbb\xbf")) {
            f.encoding_ = Encoding::Utf8Bom;
            body = bytes.mid(3);
        }
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = dec.decode(body);
        if (dec.hasError()) {
            f.error_ = QStringLiteral("the file is not valid UTF-8 text");
            return f;
        }
    }
    if (text.contains(QChar(0))) {
        f.error_ = QStringLiteral("the file holds a NUL character");
        return f;
    }

    const qsizetype firstLf = text.indexOf(u'\n');
    if (firstLf > 0 && text[firstLf - 1] == u'\r')
        f.eol_ = QStringLiteral("\r\n");
    f.lines_ = text.split(u'\n');
    for (QString &l : f.lines_)
        if (l.endsWith(u'\r'))
            l.chop(1);
    f.finalEol_ = f.lines_.size() > 1 && f.lines_.last().isEmpty();
    if (f.finalEol_ || (f.lines_.size() == 1 && f.lines_[0].isEmpty()))
        f.lines_.removeLast();

    auto fail = [&f](int line, const QString &what) {
        f.error_ = QStringLiteral("line %1: %2").arg(line + 1).arg(what);
        f.sections_.clear();
        f.sectionsByKey_.clear();
        f.keys_.clear();
        return f;
    };

    bool headerSeen = false;
    for (int i = 0; i < f.lines_.size(); ++i) {
        const QString &line = f.lines_[i];
        qsizetype pos = 0;
        skipBlanks(line, pos);
        if (pos == line.size())
            continue;
        if (!headerSeen) {
            if (line.trimmed() != kHeader)
                return fail(i, QStringLiteral("expected \"%1\"").arg(kHeader));
            headerSeen = true;
            continue;
        }
        const QChar first = line[pos];
        if (first == u';')
            continue;
        if (first == u'[') {
            const QString trimmed = line.trimmed();
            if (!trimmed.endsWith(u']'))
                return fail(i, QStringLiteral("a key line must end with ']'"));
            const QString path = trimmed.mid(1, trimmed.size() - 2);
            const QString folded = fold(path);
            if (path.startsWith(u'-') || !folded.startsWith(QLatin1StringView("hkey_")))
                return fail(i, QStringLiteral("a key path must begin with its root (HKEY_...)"));
            Section s;
            s.folded = folded;
            s.headerLine = i;
            f.sectionsByKey_[folded].append(int(f.sections_.size()));
            f.sections_.append(s);
            QString k = folded;
            while (!f.keys_.contains(k)) {
                f.keys_.insert(k);
                const qsizetype cut = k.lastIndexOf(u'\\');
                if (cut < 0)
                    break;
                k.truncate(cut);
            }
            continue;
        }
        if (f.sections_.isEmpty())
            return fail(i, QStringLiteral("a value before the first key"));

        Entry e;
        e.firstLine = i;
        if (first == u'@') {
            ++pos;
        } else if (!parseQuoted(line, pos, e.name)) {
            return fail(i, QStringLiteral("expected a quoted value name or @"));
        }
        skipBlanks(line, pos);
        if (pos >= line.size() || line[pos] != u'=')
            return fail(i, QStringLiteral("expected '=' after the value name"));
        ++pos;
        skipBlanks(line, pos);

        if (pos < line.size() && line[pos] == u'"') {
            QString value;
            if (!parseQuoted(line, pos, value) || !restIsBlank(line, pos))
                return fail(i, QStringLiteral("a quoted value must end with '\"'"));
            e.value = stringValue(value);
        } else if (startsWithCI(line, pos, QLatin1StringView("dword:"))) {
            std::uint32_t n = 0;
            if (!parseHexNumber(QStringView(line).mid(pos + 6).trimmed(), 8, n))
                return fail(i, QStringLiteral("dword: needs 1 to 8 hexadecimal digits"));
            e.value = integerValue(n);
        } else if (startsWithCI(line, pos, QLatin1StringView("hex"))) {
            pos += 3;
            std::uint32_t k = kind::Binary;
            if (pos < line.size() && line[pos] == u'(') {
                const qsizetype close = line.indexOf(u')', pos);
                if (close < 0 || !parseHexNumber(QStringView(line).mid(pos + 1, close - pos - 1), 8, k))
                    return fail(i, QStringLiteral("hex(N): needs a hexadecimal kind"));
                pos = close + 1;
            }
            if (pos >= line.size() || line[pos] != u':')
                return fail(i, QStringLiteral("expected ':' after hex"));
            ++pos;
            // Long data continues on the next lines: each continued line ends with '\'.
            QString data = line.mid(pos).trimmed();
            while (data.endsWith(u'\\')) {
                data.chop(1);
                if (i + 1 >= f.lines_.size())
                    return fail(i, QStringLiteral("hex data continues past the end of the file"));
                ++i;
                ++e.lineCount;
                data += f.lines_[i].trimmed();
            }
            e.value.kind = k;
            if (!parseHexBytes(data, e.value.data))
                return fail(i, QStringLiteral("hex data must be bytes of two hexadecimal digits separated by commas"));
        } else {
            return fail(i, QStringLiteral("unknown kind of value"));
        }
        f.sections_.last().entries.append(e);
    }
    if (!headerSeen)
        f.lines_.clear(); // nothing but blank lines: an empty store
    return f;
}

bool RegFile::keyExists(const QString &key) const
{
    return keys_.contains(fold(key));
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
