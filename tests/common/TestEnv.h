#pragma once
// Per-test environment: a temporary program folder and a temporary XDG_CONFIG_HOME,
// so that no test touches the user's settings or a real database.
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace testenv {

// Points XDG_CONFIG_HOME at a fresh temporary folder for the life of the returned object.
class ScopedConfigHome {
public:
    ScopedConfigHome();
    ~ScopedConfigHome();
    QString path() const { return dir_.path(); }
private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool hadPrevious_ = false;
};

// The source tree (for fixtures) and the build tree, as CTest passes them.
QString sourceDir();
QString binaryDir();
QString fixturePath(const QString &relative);

} // namespace testenv
