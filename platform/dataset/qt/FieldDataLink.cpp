/*
 * Binds one field of a DataSource's dataset, by name, to an editor control. rebind() connects the
 * source's signals, and each of them turns into valueChanged, editingChanged or
 * updateRecordRequested. field() looks the field up anew on every call, so it holds no Field
 * pointer. write() turns on writing_ while it stores a value, so the control does not get its own
 * input back.
 */
#include "dataset/qt/FieldDataLink.h"

namespace dataset {

FieldDataLink::FieldDataLink(QObject *parent) : QObject(parent) {}

void FieldDataLink::setDataSource(DataSource *source)
{
    source_ = source;
    rebind();
}

void FieldDataLink::setFieldName(const QString &name)
{
    fieldName_ = name;
    // The connections do not depend on the name, since field() resolves it per call; only a
    // refresh is needed.
    emit valueChanged();
}

void FieldDataLink::rebind()
{
    for (const auto &c : connections_)
        disconnect(c);
    connections_.clear();
    if (source_) {
        auto refresh = [this] {
            // Skips refreshes caused by this link's own write().
            if (!writing_)
                emit valueChanged();
        };
        connections_ << connect(source_, &DataSource::activeChanged, this, refresh)
                     << connect(source_, &DataSource::dataSetChanged, this, refresh)
                     << connect(source_, &DataSource::scrolled, this, refresh)
                     << connect(source_, &DataSource::dataSetReplaced, this, refresh)
                     << connect(source_, &DataSource::recordChanged, this, [this, refresh](int fi) {
                            Field *f = field();
                            // A negative index refreshes every link; otherwise only the link whose
                            // field changed reacts.
                            if (fi < 0 || (f && f->index() == fi))
                                refresh();
                        })
                     << connect(source_, &DataSource::stateChanged, this,
                                [this] { emit editingChanged(editing()); })
                     << connect(source_, &DataSource::updateRecordRequested, this,
                                &FieldDataLink::updateRecordRequested);
    }
    // The control re-reads at once, since the new source may already be open or editing.
    emit valueChanged();
    emit editingChanged(editing());
}

Field *FieldDataLink::field() const
{
    DataSet *ds = source_ ? source_->dataSet() : nullptr;
    if (!ds || !ds->active() || fieldName_.isEmpty())
        return nullptr;
    return ds->findField(fieldName_);
}

QVariant FieldDataLink::value() const
{
    Field *f = field();
    return f ? f->value() : QVariant();
}

bool FieldDataLink::editing() const
{
    DataSet *ds = source_ ? source_->dataSet() : nullptr;
    return ds && ds->isEditing();
}

bool FieldDataLink::canWrite() const
{
    DataSet *ds = source_ ? source_->dataSet() : nullptr;
    if (!ds || !field() || !ds->canModify())
        return false;
    return ds->isEditing() || source_->autoEdit();
}

void FieldDataLink::write(const QVariant &v)
{
    Field *f = field();
    if (!f)
        return;
    DataSet &ds = f->dataSet();
    // The control already shows what it writes: do not echo the change back to it.
    writing_ = true;
    // The flag is cleared on the exception path too; left set, it would block every later refresh.
    try {
        if (!ds.isEditing() && source_->autoEdit())
            ds.edit();
        f->setValue(v);
    } catch (...) {
        writing_ = false;
        throw;
    }
    writing_ = false;
}

} // namespace dataset
