/*
 * Tokenizes PDF syntax from an in-memory buffer into PdfObject values. The parser holds only a
 * reference to the bytes and a position, and object dispatches on the first character to names,
 * strings, dictionaries, arrays and words. Any token that reaches the end of the buffer throws
 * PdfNeedMore rather than being guessed at. Callers that read a file in pieces can catch it, read
 * a larger piece and parse again from the start. Malformed syntax throws PdfShapeError instead.
 */
#pragma once
// The parser under PdfReader: PDF objects from a buffer of bytes.
#include "report/PdfObject.h"

namespace report {

// Puts a fixed prefix before the detail and throws; it never returns.
[[noreturn]] inline void pdfMalformed(const QString &what)
{
    throw PdfShapeError(QStringLiteral("Nieprawidłowa struktura pliku PDF: %1").arg(what));
}

inline bool isWhite(char c)
{
    // NUL counts as white space, as in PDF syntax.
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

inline bool isDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/'
           || c == '%';
}

// Thrown when an object runs past the end of the bytes at hand: the caller reads more.
struct PdfNeedMore {};

// Parses objects from a buffer of bytes.
class PdfParser {
public:
    explicit PdfParser(const QByteArray &data, qsizetype pos = 0) : d_(data), pos_(pos) {}
    qsizetype pos() const { return pos_; }

    // A comment runs to the end of its line; the line break is then consumed as white space on the
    // next pass.
    void skipWhite()
    {
        while (pos_ < d_.size()) {
            const char c = d_[pos_];
            if (isWhite(c)) {
                ++pos_;
            } else if (c == '%') {
                while (pos_ < d_.size() && d_[pos_] != '\n' && d_[pos_] != '\r')
                    ++pos_;
            } else {
                return;
            }
        }
    }

    // A regular token (number or keyword) without consuming it when peek.
    QByteArray word(bool peek = false)
    {
        skipWhite();
        // When the next byte is a delimiter, the word is empty.
        qsizetype end = pos_;
        while (end < d_.size() && !isWhite(d_[end]) && !isDelimiter(d_[end]))
            ++end;
        // A token that touches the buffer end may continue in bytes not yet read, so it is never
        // returned. This is why fromObjectStream appends a blank to its data.
        if (end == d_.size())
            throw PdfNeedMore();
        QByteArray w = d_.mid(pos_, end - pos_);
        if (!peek)
            pos_ = end;
        return w;
    }

    char peekChar()
    {
        skipWhite();
        if (pos_ >= d_.size())
            throw PdfNeedMore();
        return d_[pos_];
    }

    PdfObject object(int depth = 0)
    {
        // Nesting deeper than 64 arrays or dictionaries is rejected, which bounds the recursion.
        if (depth > 64)
            pdfMalformed(QStringLiteral("zbyt głęboko zagnieżdżony obiekt"));
        const char c = peekChar();
        PdfObject o;
        if (c == '/') {
            ++pos_;
            o.kind = PdfObject::Name;
            while (pos_ < d_.size() && !isWhite(d_[pos_]) && !isDelimiter(d_[pos_])) {
                // #xx is decoded when two hex digits follow, so /A#20B gives the name "A B". A '#'
                // without valid digits stays a literal '#'.
                if (d_[pos_] == '#' && pos_ + 2 < d_.size()) {
                    bool ok = false;
                    const int v = d_.mid(pos_ + 1, 2).toInt(&ok, 16);
                    if (ok) {
                        o.text += char(v);
                        pos_ += 3;
                        continue;
                    }
                }
                o.text += d_[pos_++];
            }
            // The name could go on past the buffer end.
            if (pos_ >= d_.size())
                throw PdfNeedMore();
            return o;
        }
        if (c == '(')
            return literal();
        if (c == '<') {
            // One more byte decides between << (dictionary) and < (hex string).
            if (pos_ + 1 >= d_.size())
                throw PdfNeedMore();
            if (d_[pos_ + 1] == '<')
                return dictionary(depth);
            return hexString();
        }
        if (c == '[') {
            ++pos_;
            o.kind = PdfObject::Array;
            // peekChar throws PdfNeedMore when the array does not close within the buffer.
            while (peekChar() != ']')
                o.items.push_back(object(depth + 1));
            ++pos_;
            return o;
        }
        const QByteArray w = word();
        // An empty word means a delimiter that starts no object here, such as ')' or '>'.
        if (w.isEmpty())
            pdfMalformed(QStringLiteral("nieoczekiwany znak \u201e%1\u201d").arg(QLatin1Char(c)));
        if (w == "true" || w == "false") {
            o.kind = PdfObject::Bool;
            o.text = w;
            return o;
        }
        // The default object is already Null.
        if (w == "null")
            return o;
        // Only the first character is checked. The text is kept as written and converted later by
        // number or checkedInteger.
        if (!(w[0] == '-' || w[0] == '+' || w[0] == '.' || (w[0] >= '0' && w[0] <= '9')))
            pdfMalformed(QStringLiteral("nieoczekiwane słowo \u201e%1\u201d").arg(QString::fromLatin1(w)));
        o.kind = PdfObject::Number;
        o.text = w;
        // "n g R" is a reference.
        bool isInt = false;
        const int n = w.toInt(&isInt);
        // Example: "12 0 R" becomes ref(12, 0). For "12 0 5" the look-ahead fails and pos_ goes
        // back to save, so 0 and 5 are then read as numbers.
        if (isInt && n >= 0) {
            const qsizetype save = pos_;
            skipWhite();
            if (pos_ < d_.size() && d_[pos_] >= '0' && d_[pos_] <= '9') {
                bool genOk = false;
                const int g = word().toInt(&genOk);
                skipWhite();
                // The R must stand alone, followed by white space, a delimiter or the buffer end,
                // so a keyword that begins with R is not taken as a reference.
                if (genOk && pos_ < d_.size() && d_[pos_] == 'R'
                    && (pos_ + 1 >= d_.size() || isWhite(d_[pos_ + 1]) || isDelimiter(d_[pos_ + 1]))) {
                    ++pos_;
                    return PdfObject::ref(n, g);
                }
            }
            pos_ = save;
        }
        return o;
    }

private:
    PdfObject dictionary(int depth)
    {
        // Skips the opening <<.
        pos_ += 2;
        PdfObject o;
        o.kind = PdfObject::Dict;
        for (;;) {
            const char c = peekChar();
            if (c == '>') {
                if (pos_ + 1 >= d_.size())
                    throw PdfNeedMore();
                if (d_[pos_ + 1] != '>')
                    pdfMalformed(QStringLiteral("zły koniec słownika"));
                pos_ += 2;
                return o;
            }
            // Keys must be names. Duplicate keys are all kept, and get returns the first.
            PdfObject key = object(depth + 1);
            if (key.kind != PdfObject::Name)
                pdfMalformed(QStringLiteral("klucz słownika nie jest nazwą"));
            PdfObject value = object(depth + 1);
            if (value.kind != PdfObject::Null) // a null value is the same as no entry
                o.entries.push_back({key.text, std::move(value)});
        }
    }

    PdfObject hexString()
    {
        ++pos_;
        PdfObject o;
        o.kind = PdfObject::String;
        QByteArray digits;
        // White space inside the digits is dropped.
        while (pos_ < d_.size() && d_[pos_] != '>') {
            if (!isWhite(d_[pos_]))
                digits += d_[pos_];
            ++pos_;
        }
        if (pos_ >= d_.size())
            throw PdfNeedMore();
        ++pos_;
        // An odd digit count is padded with 0, so <ABC> gives the bytes AB C0.
        if (digits.size() % 2)
            digits += '0';
        o.text = QByteArray::fromHex(digits);
        return o;
    }

    PdfObject literal()
    {
        ++pos_;
        PdfObject o;
        o.kind = PdfObject::String;
        // Unescaped parentheses must balance; the string ends at the ')' that brings nesting back
        // to zero.
        int nesting = 1;
        while (pos_ < d_.size()) {
            char c = d_[pos_++];
            if (c == '(') {
                ++nesting;
            } else if (c == ')') {
                if (--nesting == 0)
                    return o;
            } else if (c == '\\') {
                if (pos_ >= d_.size())
                    break;
                c = d_[pos_++];
                switch (c) {
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                // A backslash before a line break joins the lines: the break, whether CR, LF or
                // CRLF, is dropped.
                case '\r':
                    if (pos_ < d_.size() && d_[pos_] == '\n')
                        ++pos_;
                    continue;
                case '\n': continue;
                default:
                    // Up to three octal digits give one byte, so \101 is 65. Any other escaped
                    // character stands for itself, as in \( or \\.
                    if (c >= '0' && c <= '7') {
                        int v = c - '0';
                        for (int k = 0; k < 2 && pos_ < d_.size() && d_[pos_] >= '0' && d_[pos_] <= '7'; ++k)
                            v = v * 8 + (d_[pos_++] - '0');
                        c = char(v);
                    }
                }
            }
            o.text += c;
        }
        // The closing parenthesis is not in the buffer; this also covers a lone backslash at the
        // very end.
        throw PdfNeedMore();
    }

    // A reference, so the buffer must outlive the parser.
    const QByteArray &d_;
    qsizetype pos_;
};

} // namespace report
