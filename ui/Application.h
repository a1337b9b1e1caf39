#pragma once
// The application object, named "Morvela" (no display name: every window carries exactly
// its own caption). It speaks Polish from the start: Qt's own texts (standard
// buttons, file and print dialogs, the edits' context menu, Qt's error texts) come from
// Qt's Polish translation, and dates and numbers in standard dialogs follow the Polish
// locale. Its notify() is the last safety net: an error that escapes an event handler is
// shown as the default error report and does not end the program.
#include <QApplication>

namespace ui {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Whether Qt's Polish translation was found and installed.
    bool qtTranslationLoaded() const { return qtTranslationLoaded_; }

private:
    void loadPolishTexts();

    bool qtTranslationLoaded_ = false;
};

} // namespace ui
