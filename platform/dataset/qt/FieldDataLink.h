#pragma once
// FieldDataLink: what every data-aware editor needs to follow one field of a DataSource.
// It looks the field up by name whenever it is asked (fields are made at each opening),
// tells the control when to show the field afresh, and writes the control's input into the
// field, switching a browsing dataset to edit state first when the source allows auto-edit.
#include "dataset/DataSource.h"

#include <QObject>
#include <QPointer>

namespace dataset {

class FieldDataLink : public QObject {
    Q_OBJECT
public:
    explicit FieldDataLink(QObject *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return source_; }
    void setFieldName(const QString &name);
    const QString &fieldName() const { return fieldName_; }

    // The bound field, or nullptr when the dataset is closed or has no such field.
    Field *field() const;
    // The field's current value (NULL when there is no field or no row).
    QVariant value() const;
    bool editing() const;
    // Whether writing is possible now (an open, modifiable dataset in edit state or auto-edit).
    bool canWrite() const;
    // Writes a value into the field (edit state first, if needed). Throws like Field::setValue.
    void write(const QVariant &value);

signals:
    // The control should show value() afresh (another row, new data, opened or closed).
    void valueChanged();
    void editingChanged(bool editing);
    // The dataset is about to post: write pending input now (through write()).
    void updateRecordRequested();

private:
    void rebind();

    QPointer<DataSource> source_;
    QString fieldName_;
    QList<QMetaObject::Connection> connections_;
    bool writing_ = false;
};

} // namespace dataset
