#pragma once
// Pictures of the export as JPEG: 8-bit RGB or grey pixels, stored plain, deflated (with or
// without the PNG predictors) or as JPEG, are written again as JPEG of the set quality.
#include <QByteArray>

namespace report {

struct PdfObject;

// The picture (its stream dictionary and stored data) as JPEG; false when it has another
// shape, and it is then left as it is.
bool encodePicture(const PdfObject &picture, const QByteArray &data, int quality, QByteArray *jpeg);

} // namespace report
