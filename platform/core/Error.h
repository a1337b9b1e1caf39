#pragma once
// The one base of every error our platform layers raise. Handlers catch Error and show
// message(); callers that must tell kinds apart catch the derived classes.
#include <QString>
#include <exception>

namespace core {

class Error : public std::exception {
public:
    explicit Error(QString message);
    const QString &message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// A text that does not convert to the number type asked for (e.g. a value above
// 2147483647 read as a 32-bit integer).
class ConvertError : public Error {
public:
    using Error::Error;
};

// Converts text to a signed 32-bit integer the way the program's rules expect:
// optional sign, decimal digits, surrounding blanks allowed; throws ConvertError
// ("'<text>' nie jest prawidłową liczbą całkowitą") otherwise.
int strToInt(const QString &text);

} // namespace core
