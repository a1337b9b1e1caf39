#pragma once
// Pictures of the export keep the encoding QPdfWriter gave them: a JPEG stays the same
// bytes and a lossless picture stays lossless.
#include <QByteArray>

namespace report {

struct PdfObject;

// A picture stored without a filter is deflated when that makes it smaller (its dictionary
// then names the filter); any other picture is left as it is. True when data was replaced.
bool packPicture(PdfObject &picture, QByteArray &data);

} // namespace report
