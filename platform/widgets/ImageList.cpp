/*
 * Loads numbered SVG files in order and returns icons by index, with a range check.
 */
#include "widgets/ImageList.h"

#include <QFile>

namespace widgets {

void ImageList::addNumberedFiles(const QString &folder)
{
    for (int i = 0;; ++i) {
        // Index 7 gives <folder>/07.svg; the first gap ends the loop.
        const QString path = folder + QStringLiteral("/%1.svg").arg(i, 2, 10, QLatin1Char('0'));
        if (!QFile::exists(path))
            break;
        icons_.append(QIcon(path));
    }
}

QIcon ImageList::icon(int index) const
{
    return index >= 0 && index < icons_.size() ? icons_.at(index) : QIcon();
}

} // namespace widgets
