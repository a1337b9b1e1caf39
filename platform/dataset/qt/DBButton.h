#pragma once
// Data-aware enabling for push buttons. DataAwareEnabler works out, on every change of the
// dataset's activity, state or data, whether a control must be disabled: always while the
// dataset is closed, and while any of the chosen reasons holds. DBButton is a push button
// that uses it, can post or cancel the row, and sets a dialog's result before doing so.
#include "dataset/DataSource.h"

#include <QPointer>
#include <QPushButton>

namespace dataset {

enum class DisableReason {
    ReadOnly = 0x1,   // the dataset cannot be modified (drReadonly)
    Editing = 0x2,    // the dataset is in edit or insert state (drEditing)
    NotEditing = 0x4, // the dataset is in neither (drNotEditing)
    Empty = 0x8,      // the dataset has no rows (drEmpty)
    Bof = 0x10,       // at the first row (drBOF)
    Eof = 0x20,       // at the last row (drEOF)
};
Q_DECLARE_FLAGS(DisableReasons, DisableReason)
Q_DECLARE_OPERATORS_FOR_FLAGS(DisableReasons)

// Whether a control bound to source must be enabled under the given reasons.
bool enabledUnder(const DataSource *source, DisableReasons reasons);

class DataAwareEnabler : public QObject {
    Q_OBJECT
public:
    explicit DataAwareEnabler(QWidget *control);
    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return source_; }
    void setReasons(DisableReasons reasons) { reasons_ = reasons; update(); }
    DisableReasons reasons() const { return reasons_; }
    void setAutoDisable(bool on) { autoDisable_ = on; update(); }
    void update();

signals:
    // The control's enabled state was changed by this enabler (only on a real change).
    void enabledChanged(bool enabled);

private:
    QWidget *control_;
    QPointer<DataSource> source_;
    QList<QMetaObject::Connection> connections_;
    DisableReasons reasons_;
    bool autoDisable_ = true;
    bool lastEnabled_;
};

class DBButton : public QPushButton {
    Q_OBJECT
public:
    enum class Action { Custom, Post, Cancel, Append, Edit, Delete };

    explicit DBButton(const QString &text = {}, QWidget *parent = nullptr);

    void setDataSource(DataSource *source) { enabler_->setDataSource(source); }
    DataSource *dataSource() const { return enabler_->dataSource(); }
    void setDisableReasons(DisableReasons reasons) { enabler_->setReasons(reasons); }
    void setAutoDisable(bool on) { enabler_->setAutoDisable(on); }
    void setAction(Action action) { action_ = action; }
    // A non-zero result closes the dialog that holds the button with it before the action.
    void setModalResult(int result) { modalResult_ = result; }

signals:
    // The enabled state actually changed.
    void enabledChanged(bool enabled);

protected:
    void changeEvent(QEvent *e) override;

private:
    void run();
    bool lastEnabled_ = true; // before enabler_: the enabler sets the state while it is made
    DataAwareEnabler *enabler_;
    Action action_ = Action::Custom;
    int modalResult_ = 0;
};

} // namespace dataset
