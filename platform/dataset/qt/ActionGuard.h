#pragma once
// Data-aware controls run dataset operations from Qt signal handlers (a navigator click, a
// post button). No exception may cross Qt's event loop, so they run them through guardAction,
// which hands any error to the reporter the application installs (its default error report).
#include <exception>
#include <functional>

namespace dataset {

using ErrorReporter = std::function<void(const std::exception &)>;

// Installs the reporter; without one, errors are written with qWarning.
void setErrorReporter(ErrorReporter reporter);
// Runs fn; an exception goes to the reporter. Returns false when fn threw.
bool guardAction(const std::function<void()> &fn);

} // namespace dataset
