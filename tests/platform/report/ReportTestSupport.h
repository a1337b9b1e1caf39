#pragma once
// Small helpers of the report window tests: pressing a preview's tool button as a person
// would, and picture bytes for a dataset's picture field.
#include <QAction>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QTest>
#include <QToolButton>
#include <QWidget>

namespace reporttest {

// Clicks the tool button of window whose action reads text; fails the test when none does.
inline void clickTool(QWidget &window, const QString &text)
{
    for (QToolButton *b : window.findChildren<QToolButton *>())
        if (b->defaultAction() && b->defaultAction()->text() == text) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no button %1").arg(text)));
}

// A PNG file of the given size, all of one colour.
inline QByteArray pngOf(const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace reporttest
