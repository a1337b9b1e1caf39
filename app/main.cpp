// The program block: starts the application and brings the database into service.
// Until the main window exists, the start opens (creating or upgrading) the database
// in the program's folder and ends.
#include "DMUnit.h"
#include "Schema.h"
#include "core/Error.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvela"));
    TDM dm;
    DM = &dm;
    try {
        schema::OpenDatabase(dm, &app);
    } catch (const core::Error &e) {
        std::fprintf(stderr, "Morvela - seryjne drukowanie recept: %s\n", e.what());
        return 1;
    }
    return 0;
}
