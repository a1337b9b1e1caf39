#pragma once
// DataSource: the link between one dataset and the controls bound to it. It turns the
// dataset's notifications into Qt signals; grids, navigators, data-aware buttons and editors
// connect to these signals and read the dataset through dataSet().
#include "dataset/DataSet.h"

#include <QObject>

namespace dataset {

class DataSource : public QObject, private DataSetObserver {
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    explicit DataSource(DataSet *dataSet, QObject *parent = nullptr);
    ~DataSource() override;

    DataSet *dataSet() const { return dataSet_; }
    void setDataSet(DataSet *dataSet);

    // Convenience for the enabled rules of bound controls.
    bool active() const { return dataSet_ && dataSet_->active(); }
    State state() const { return dataSet_ ? dataSet_->state() : State::Inactive; }
    // Controls switch a browsing dataset to edit state when the user types (default on).
    bool autoEdit() const { return autoEdit_; }
    void setAutoEdit(bool on) { autoEdit_ = on; }

signals:
    void activeChanged(bool active);
    void stateChanged(dataset::State state);
    // Rows were added, removed or reloaded: re-read everything.
    void dataSetChanged();
    // A value of the current row changed; field is the field's index, -1 for all fields.
    void recordChanged(int field);
    // The current row changed.
    void scrolled(int row);
    // The dataset is about to store the current row: write pending input into its fields.
    void updateRecordRequested();
    // setDataSet() bound another dataset (or none).
    void dataSetReplaced();

private:
    void dataEvent(DataEvent event, int arg) override;
    void dataSetDestroyed() override;

    DataSet *dataSet_ = nullptr;
    bool autoEdit_ = true;
};

} // namespace dataset
