#include "report/PdfPicture.h"

#include "report/PdfFilters.h"
#include "report/PdfObject.h"

namespace report {

bool packPicture(PdfObject &picture, QByteArray &data)
{
    if (picture.get("Filter").kind != PdfObject::Null)
        return false; // JPEG, deflated, or anything else: written again as it is
    QByteArray packed = deflateData(data);
    if (packed.size() >= data.size())
        return false;
    data = std::move(packed);
    picture.remove("DecodeParms");
    picture.set("Filter", PdfObject::name("FlateDecode"));
    return true;
}

} // namespace report
