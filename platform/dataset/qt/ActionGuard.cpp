/*
 * Runs dataset operations so that no exception escapes the call: guardAction catches any
 * std::exception and hands it to the installed reporter, or logs it with qWarning when none is
 * set.
 */
#include "dataset/qt/ActionGuard.h"

#include "core/Error.h"

#include <QDebug>

namespace dataset {

namespace {
// A function-local static, so the reporter exists before its first install or use.
ErrorReporter &reporter()
{
    static ErrorReporter r;
    return r;
}
} // namespace

void setErrorReporter(ErrorReporter r) { reporter() = std::move(r); }

bool guardAction(const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception &e) {
        if (reporter())
            reporter()(e);
        else if (auto *ce = dynamic_cast<const core::Error *>(&e))
            qWarning().noquote() << ce->message();
        else
            qWarning() << e.what();
    }
    return false;
}

} // namespace dataset
