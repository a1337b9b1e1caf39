#include "picture/PictureFormats.h"

#include <QtPlugin>

Q_IMPORT_PLUGIN(Jpeg2000ImagePlugin)

namespace picture {

void registerPictureFormats()
{
    // The import above registers the plugin when this file is linked; calling this
    // function is what links it.
}

} // namespace picture
