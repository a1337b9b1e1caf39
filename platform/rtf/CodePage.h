#pragma once
// Single-byte and multi-byte Windows code pages as RTF uses them for \'xx escapes and raw
// 8-bit text. Code pages 1250 (East European) and 1252 (Western) are built in; others go
// through Qt's converters when the platform has them and fall back to 1252 otherwise.
#include <QByteArray>
#include <QString>
#include <memory>

class QStringDecoder;

namespace rtf {

// The code page of an RTF \fcharset value (ANSI_CHARSET 0 is code page 1252); 0 when
// the charset says "use the document's code page" (DEFAULT_CHARSET, symbol, unknown).
int codePageOfCharset(int charset);

// Decodes bytes of one code page. Bytes with no character in the code page decode to
// the C1 control character of the same value, as Windows does.
class CodePageDecoder {
public:
    explicit CodePageDecoder(int codePage = 1252);
    ~CodePageDecoder();
    CodePageDecoder(CodePageDecoder &&) noexcept;
    CodePageDecoder &operator=(CodePageDecoder &&) noexcept;

    int codePage() const { return codePage_; }
    QString decode(const QByteArray &bytes) const;

private:
    int codePage_;
    const char16_t *table_ = nullptr; // 128 entries for bytes 0x80..0xFF
    std::unique_ptr<QStringDecoder> qt_;
};

// The code page 1250 byte of a character, or 0 when code page 1250 has none.
unsigned char toCp1250(char16_t ch);

} // namespace rtf
