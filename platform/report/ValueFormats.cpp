// The format pictures of FormatFloat and FormatDateTime.
#include "report/Expression.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

namespace report {

QString formatFloat(const QString &format, double value)
{
    // Only the section before the first ";" counts, so "0.00;-0.00" is handled as "0.00".
    QString fmt = format.section(QLatin1Char(';'), 0, 0);
    if (fmt.isEmpty())
        return valueToText(value);
    // A picture with no placeholder character is returned as it stands, and the value does not
    // appear in it.
    const qsizetype first = fmt.indexOf(QRegularExpression(QStringLiteral("[0#.,]")));
    if (first < 0)
        return fmt;
    qsizetype last = first;
    for (qsizetype k = first; k < fmt.size(); ++k)
        if (QStringLiteral("0#.,").contains(fmt[k]))
            last = k;
    // Everything before the first placeholder and after the last one is copied literally. "Razem:
    // #,##0.00 zł" gives the prefix "Razem: ", the suffix " zł" and the pattern "#,##0.00".
    const QString prefix = fmt.left(first);
    const QString suffix = fmt.mid(last + 1);
    const QString pattern = fmt.mid(first, last - first + 1);
    const qsizetype dot = pattern.indexOf(QLatin1Char('.'));
    const QString intPart = dot < 0 ? pattern : pattern.left(dot);
    const QString fracPart = dot < 0 ? QString() : pattern.mid(dot + 1);
    // A "0" in the integer part sets a required digit, and a "," anywhere in it turns on grouping.
    // In the fraction, "0" marks a required digit and "#" an optional one.
    const int minInt = int(intPart.count(QLatin1Char('0')));
    const bool thousands = intPart.contains(QLatin1Char(','));
    const int minFrac = int(fracPart.count(QLatin1Char('0')));
    const int maxFrac = minFrac + int(fracPart.count(QLatin1Char('#')));

    // Rounding happens once, to maxFrac places, on the absolute value, and the sign is added back
    // at the end. With "0.0#" and 2.5: "2.50", fp "50", trimmed to "5", giving "2,5".
    QString digits = QString::number(std::fabs(value), 'f', maxFrac);
    QString ip = digits.section(QLatin1Char('.'), 0, 0);
    QString fp = digits.section(QLatin1Char('.'), 1, 1);
    while (fp.size() > minFrac && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    // With no required integer digit, a lone "0" is dropped: "#.00" with 0.5 gives ",50".
    if (ip == QLatin1String("0") && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend(QLatin1Char('0'));
    if (thousands) {
        // A no-break space goes every three digits from the right: "1234567" gets one at index 4,
        // then at 1, giving "1 234 567".
        for (qsizetype k = ip.size() - 3; k > 0; k -= 3)
            ip.insert(k, QChar(0x00A0));
    }
    QString out = ip;
    if (!fp.isEmpty())
        out += QLatin1Char(',') + fp;
    // When nothing is left, for example "#" with 0, "0" is shown.
    if (out.isEmpty())
        out = QStringLiteral("0");
    bool allZero = true;
    for (QChar c : out)
        if (c.isDigit() && c != QLatin1Char('0'))
            allZero = false;
    // A value whose shown digits are all zero gets no minus: -0.004 with "0.00" gives "0,00".
    if (value < 0 && !allZero)
        out.prepend(QLatin1Char('-'));
    return prefix + out + suffix;
}

QString formatDateTime(const QString &format, const QDateTime &value)
{
    QString out;
    bool afterHour = false;
    qsizetype i = 0;
    // Counts how many characters from i on equal c, ignoring case. That count picks the width and
    // is how far i moves on.
    auto run = [&](QChar c) {
        qsizetype j = i;
        while (j < format.size() && format[j].toLower() == c)
            ++j;
        return j - i;
    };
    const QDate d = value.date();
    const QTime t = value.time();
    while (i < format.size()) {
        const QChar c = format[i];
        const QChar lc = c.toLower();
        // Text inside single or double quotes is copied without the quotes. An unclosed quote
        // copies the rest of the picture.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = format.indexOf(c, i + 1);
            out += format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1);
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        const qsizetype n = run(lc);
        if (lc == QLatin1Char('y')) {
            // A run of one or two "y" gives the year in two digits, and three or more give four
            // digits.
            out += n <= 2 ? QString::number(d.year() % 100).rightJustified(2, QLatin1Char('0'))
                          : QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
        } else if (lc == QLatin1Char('m')) {
            // "m" means minute after an "h" run and month otherwise. afterHour stays set through
            // other tokens until an "m" run uses it up.
            const int v = afterHour ? t.minute() : d.month();
            out += n >= 2 ? QString::number(v).rightJustified(2, QLatin1Char('0')) : QString::number(v);
            afterHour = false;
        } else if (lc == QLatin1Char('d')) {
            out += n >= 2 ? QString::number(d.day()).rightJustified(2, QLatin1Char('0')) : QString::number(d.day());
        } else if (lc == QLatin1Char('h')) {
            out += n >= 2 ? QString::number(t.hour()).rightJustified(2, QLatin1Char('0')) : QString::number(t.hour());
            afterHour = true;
        } else if (lc == QLatin1Char('n')) {
            out +=
                n >= 2 ? QString::number(t.minute()).rightJustified(2, QLatin1Char('0')) : QString::number(t.minute());
        } else if (lc == QLatin1Char('s')) {
            out +=
                n >= 2 ? QString::number(t.second()).rightJustified(2, QLatin1Char('0')) : QString::number(t.second());
        } else if (lc == QLatin1Char('z')) {
            // "z" always gives three-digit milliseconds, whatever the run length.
            out += QString::number(t.msec()).rightJustified(3, QLatin1Char('0'));
        } else if (c == QLatin1Char('/')) {
            out += QLatin1Char('.');
        } else {
            // Any other character is repeated as many times as it appears in its run, so "::"
            // stays "::".
            out += QString(n, c);
        }
        i += n;
    }
    return out;
}

} // namespace report
