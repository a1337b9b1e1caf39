/*
 * Decides and applies the enabled state of data-aware controls, and runs a push button's dataset
 * action. DataAwareEnabler connects to its DataSource's activity, state, data, scroll and
 * replacement signals; on each one it recomputes the state with enabledUnder, sets it on its
 * control and emits enabledChanged only on a real change. DBButton owns one enabler. On a click it
 * first closes an enclosing dialog with its modal result, then runs its chosen action through
 * guardAction.
 */
#include "dataset/qt/DBButton.h"

#include "dataset/qt/ActionGuard.h"

#include <QDialog>
#include <QEvent>

namespace dataset {

bool enabledUnder(const DataSource *source, DisableReasons reasons)
{
    const DataSet *ds = source ? source->dataSet() : nullptr;
    if (!ds || !ds->active())
        return false;
    if (reasons.testFlag(DisableReason::ReadOnly) && !ds->canModify())
        return false;
    if (reasons.testFlag(DisableReason::Editing) && ds->isEditing())
        return false;
    if (reasons.testFlag(DisableReason::NotEditing) && !ds->isEditing())
        return false;
    if (reasons.testFlag(DisableReason::Empty) && ds->isEmpty())
        return false;
    // recNo 0 is the first row, so Bof disables the control there; with 5 rows recordCount() - 1
    // is 4, so Eof disables it at recNo 4.
    if (reasons.testFlag(DisableReason::Bof) && (ds->isEmpty() || ds->recNo() <= 0))
        return false;
    if (reasons.testFlag(DisableReason::Eof) && (ds->isEmpty() || ds->recNo() >= ds->recordCount() - 1))
        return false;
    return true;
}

DataAwareEnabler::DataAwareEnabler(QWidget *control)
    : QObject(control), control_(control), lastEnabled_(control->isEnabled())
{
    // With no source yet, enabledUnder returns false, so an auto-disabling control starts out
    // disabled.
    update();
}

void DataAwareEnabler::setDataSource(DataSource *source)
{
    // Drops the old source's connections first, so a replaced source no longer triggers updates.
    for (const auto &c : connections_)
        disconnect(c);
    connections_.clear();
    source_ = source;
    if (source) {
        connections_ << connect(source, &DataSource::activeChanged, this, &DataAwareEnabler::update)
                     << connect(source, &DataSource::stateChanged, this, &DataAwareEnabler::update)
                     << connect(source, &DataSource::dataSetChanged, this, &DataAwareEnabler::update)
                     << connect(source, &DataSource::scrolled, this, &DataAwareEnabler::update)
                     << connect(source, &DataSource::dataSetReplaced, this, &DataAwareEnabler::update);
    }
    update();
}

void DataAwareEnabler::update()
{
    if (!autoDisable_)
        return;
    const bool on = enabledUnder(source_, reasons_);
    // setEnabled runs on every update; the signal fires only when the value differs from
    // lastEnabled_.
    control_->setEnabled(on);
    if (on != lastEnabled_) {
        lastEnabled_ = on;
        emit enabledChanged(on);
    }
}

DBButton::DBButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent), enabler_(new DataAwareEnabler(this))
{
    connect(this, &QPushButton::clicked, this, &DBButton::run);
}

void DBButton::changeEvent(QEvent *e)
{
    QPushButton::changeEvent(e);
    // Reacts to enabled changes from any cause, the enabler's included, and compares with the last
    // reported value so a repeat is not emitted.
    if (e->type() == QEvent::EnabledChange && isEnabled() != lastEnabled_) {
        lastEnabled_ = isEnabled();
        emit enabledChanged(lastEnabled_);
    }
}

void DBButton::run()
{
    if (modalResult_ != 0) {
        // Walks up the parent chain to the nearest QDialog; done() runs before the dataset action
        // below.
        for (QWidget *w = this; w; w = w->parentWidget()) {
            if (auto *dlg = qobject_cast<QDialog *>(w)) {
                dlg->done(modalResult_);
                break;
            }
        }
    }
    DataSource *src = dataSource();
    DataSet *ds = src ? src->dataSet() : nullptr;
    // A Custom button, or one whose source has no dataset, stops after the dialog step.
    if (!ds || action_ == Action::Custom)
        return;
    guardAction([&] {
        switch (action_) {
        case Action::Post: ds->post(); break;
        case Action::Cancel: ds->cancel(); break;
        case Action::Append: ds->append(); break;
        case Action::Edit: ds->edit(); break;
        case Action::Delete: ds->remove(); break;
        case Action::Custom: break;
        }
    });
}

} // namespace dataset
