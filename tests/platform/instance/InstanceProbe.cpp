// Probe for the single-instance tests. The first instance of its program file prints
// "primary", records every activation request in activations.txt beside itself and runs
// until killed; a later one prints "secondary" and ends with 0. The probe writes the file
// "touched" in its folder only as a first instance, standing in for the database. A start
// that finds the folder held by an instance it cannot hand over to prints "held <user>"
// and ends with 1; one that cannot use the lock file prints "unusable <message>" and ends
// with 1.
#include "instance/InstanceGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Named as the program names itself, whatever its file is called.
    QCoreApplication::setApplicationName(QStringLiteral("Morvela"));
    instance::InstanceGuard guard(QCoreApplication::applicationName());
    switch (guard.acquire(QCoreApplication::arguments().mid(1))) {
    case instance::InstanceGuard::Outcome::Primary: break;
    case instance::InstanceGuard::Outcome::HandedOver: std::puts("secondary"); return 0;
    case instance::InstanceGuard::Outcome::HeldByOther:
        std::printf("held %s\n", guard.holderName().toUtf8().constData());
        return 1;
    case instance::InstanceGuard::Outcome::Unusable:
        std::printf("unusable %s\n", guard.errorString().toUtf8().constData());
        return 1;
    }
    const QString folder = QCoreApplication::applicationDirPath();
    QFile touched(folder + QStringLiteral("/touched"));
    touched.open(QIODevice::Append);
    touched.write("x");
    touched.close();
    QObject::connect(&guard, &instance::InstanceGuard::activationRequested, &app,
                     [folder](const QStringList &args) {
                         QFile f(folder + QStringLiteral("/activations.txt"));
                         f.open(QIODevice::Append);
                         f.write(args.join(QLatin1Char(' ')).toUtf8() + '\n');
                     });
    std::puts("primary");
    std::fflush(stdout);
    return app.exec();
}
