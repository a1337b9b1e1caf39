#include "report/widgets/RunProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace report {

namespace {
constexpr int Steps = 1000;
}

RunProgress::RunProgress(const QString &title, const QString &label, QWidget *parent)
    : dialog_(std::make_unique<QProgressDialog>(label, QStringLiteral("Przerwij"), 0, Steps, parent))
{
    dialog_->setWindowTitle(title);
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(MinimumDurationMs);
}

RunProgress::~RunProgress() = default;

bool RunProgress::update(double fraction)
{
    if (sinceUpdate_.isValid() && sinceUpdate_.elapsed() < UpdateIntervalMs)
        return !dialog_->wasCanceled();
    sinceUpdate_.start();
    // The bar stops short of its end: the work is not done until the caller says so.
    dialog_->setValue(qBound(0, int(fraction * Steps), Steps - 1));
    // A window that is not shown yet does not let events through by itself: the timer
    // that shows it and a press of "Przerwij" need them.
    QCoreApplication::processEvents();
    return !dialog_->wasCanceled();
}

bool RunProgress::wasCanceled() const
{
    return dialog_->wasCanceled();
}

} // namespace report
