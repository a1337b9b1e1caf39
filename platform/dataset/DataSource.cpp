/*
 * Binds one DataSet to Qt signals: it registers as the dataset's observer and maps each DataEvent
 * to the matching signal.
 */
#include "dataset/DataSource.h"

namespace dataset {

DataSource::DataSource(QObject *parent) : QObject(parent) {}

DataSource::DataSource(DataSet *dataSet, QObject *parent) : QObject(parent) { setDataSet(dataSet); }

DataSource::~DataSource()
{
    if (dataSet_)
        dataSet_->removeObserver(this);
}

void DataSource::setDataSet(DataSet *dataSet)
{
    if (dataSet_ == dataSet)
        return;
    if (dataSet_)
        dataSet_->removeObserver(this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->addObserver(this);
    // Rebinding, also to no dataset, emits the three reset signals so controls drop what they
    // showed.
    emit dataSetReplaced();
    emit activeChanged(active());
    emit dataSetChanged();
}

void DataSource::dataEvent(DataEvent event, int arg)
{
    switch (event) {
    case DataEvent::ActiveChanged: emit activeChanged(active()); break;
    case DataEvent::StateChanged: emit stateChanged(state()); break;
    case DataEvent::DataSetChanged: emit dataSetChanged(); break;
    case DataEvent::RecordChanged: emit recordChanged(arg); break;
    case DataEvent::Scrolled: emit scrolled(arg); break;
    case DataEvent::UpdateRecord: emit updateRecordRequested(); break;
    }
}

void DataSource::dataSetDestroyed()
{
    // The dataset is going away, so the pointer is only cleared; the destructor then skips
    // removeObserver().
    dataSet_ = nullptr;
    emit dataSetReplaced();
    emit activeChanged(false);
    emit dataSetChanged();
}

} // namespace dataset
