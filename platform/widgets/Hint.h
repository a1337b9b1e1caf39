#pragma once
// Hints are written "tooltip|long text": the part before the bar is the tooltip.
#include <QString>

namespace widgets {

inline QString shortHint(const QString &hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

} // namespace widgets
