#pragma once
// The application object. Its notify() is the last safety net: an error that escapes an
// event handler is shown as the default error report and does not end the program.
#include <QApplication>

namespace ui {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace ui
