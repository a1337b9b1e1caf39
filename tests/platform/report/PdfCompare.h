#pragma once
// Comparing PDF files through independent readers: the text pdftotext finds and the pixels
// pdftoppm draws.
#include <QString>
#include <QStringList>

namespace pdfcompare {

// Runs a program to its end; its standard output followed by its error output.
QString run(const QString &program, const QStringList &args);
// Share of pixels that differ between two pictures of the same size (1 when they cannot be
// compared).
double pixelDifference(const QString &a, const QString &b);
// Renders page `page` of both files at 72 dpi and returns the share of differing pixels.
double compareRenders(const QString &a, const QString &b, int page);
// Renders page `page` of both files at dpi and counts the pixels that differ (-1 when the
// pages cannot be compared).
qint64 differingPixels(const QString &a, const QString &b, int page, int dpi);

} // namespace pdfcompare
