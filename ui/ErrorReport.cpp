#include "ui/ErrorReport.h"

#include "core/Error.h"
#include "ui/MessageBox.h"

#include <QApplication>

namespace ui {

QString applicationTitle()
{
    // Not Qt's display name, which Qt would append to every window's caption.
    return QStringLiteral("Morvela - seryjne drukowanie recept");
}

void showErrorReport(const QString &message)
{
    messageBox(message, applicationTitle(), Buttons::Ok);
}

void reportCurrentException()
{
    try {
        throw;
    } catch (const core::Error &e) {
        showErrorReport(e.message());
    } catch (const std::exception &e) {
        // A library's own text (in English): after a Polish sentence.
        showErrorReport(QStringLiteral("Nieoczekiwany błąd: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showErrorReport(QStringLiteral("Nieznany błąd"));
    }
}

} // namespace ui
