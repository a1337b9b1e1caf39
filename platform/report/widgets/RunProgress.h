#pragma once
// The progress window of long report work: writing a PDF file, printing, building the
// preview's pages. Window-modal over its parent, it shows itself only when the work lasts
// longer than a moment, and "Przerwij" (or Escape) asks the work to stop. However fast the
// pages come, the window is updated (and the events let through) at most ten times a
// second, so that a long run spends its time on the pages and not on the window.
#include <QElapsedTimer>
#include <QString>
#include <memory>

class QProgressDialog;
class QWidget;

namespace report {

class RunProgress {
public:
    // Create it when the work begins: its clock for showing itself starts here.
    RunProgress(const QString &title, const QString &label, QWidget *parent);
    ~RunProgress();
    RunProgress(const RunProgress &) = delete;
    RunProgress &operator=(const RunProgress &) = delete;

    // Records how far the work is (0 to 1). False once the user has asked to stop.
    bool update(double fraction);
    bool wasCanceled() const;

    QProgressDialog *dialog() const { return dialog_.get(); }

    // Shortest time between two updates of the window.
    static constexpr int UpdateIntervalMs = 100;
    // The window shows itself only after this time.
    static constexpr int MinimumDurationMs = 300;

private:
    std::unique_ptr<QProgressDialog> dialog_;
    QElapsedTimer sinceUpdate_;
};

} // namespace report
