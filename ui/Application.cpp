#include "ui/Application.h"

#include "ui/ErrorReport.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ui {

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Morvela"));
    // The program's title "Morvela - seryjne drukowanie recept" is the caption of the
    // default error report (applicationTitle()). It is not given to Qt as the display name:
    // Qt would append that to the caption of every window.
    loadPolishTexts();
}

void Application::loadPolishTexts()
{
    const QLocale polish(QLocale::Polish, QLocale::Poland);
    QLocale::setDefault(polish);
    // Qt's texts as Debian installs them (qt6-translations-l10n). Without the package the
    // standard dialogs stay in English; the program's own texts are Polish either way.
    auto *translator = new QTranslator(this);
    if (translator->load(polish, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(translator);
        qtTranslationLoaded_ = true;
    } else {
        delete translator;
    }
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCurrentException();
        return false;
    }
}

} // namespace ui
