#pragma once
// DataSet: a set of rows with named, typed fields, a current row and the states
// Inactive (closed), Browse, Edit and Insert, in the manner the windows and the data module
// expect of a desktop dataset.
//
// Contract in brief:
//  - open(): fires beforeOpen, loads the rows (subclass), fires afterOpen, and when there is at
//    least one row stands on the first one and fires afterScroll. Open on an open dataset does
//    nothing. close() drops the rows (and any pending insert or edit).
//  - Navigation: first()/last() stand on the first/last row and fire afterScroll when there is
//    a row; next()/prior() fire afterScroll only when they move; at the end next() sets eof()
//    and at the start prior() sets bof(). moveTo(row) (a click in a grid) fires afterScroll when
//    the row changes. The usual loop is: first(); while (!eof()) { ...; next(); }
//  - locate(field, value, options): searches from the first row in the dataset's order. With no
//    options the match is exact; CaseInsensitive folds letter case (Polish letters included);
//    PartialKey matches a value that begins with the key. A match becomes the current row and
//    fires afterScroll, also when it is the current row; a miss changes nothing and fires
//    nothing. Returns whether a row was found.
//  - append() adds an empty row at the end in Insert state and fires onNewRecord; edit() puts the
//    current row into Edit state; post() asks bound controls to write their pending input, fires
//    beforePost (the state still tells insert from edit), then stores the row (subclasses write
//    it to a database here; an error there fails the post and the row keeps its state);
//    cancel() drops the pending row or changes. Moving, locating or appending while a row is
//    pending posts it when it was modified and cancels it otherwise.
//  - Bookmarks name a row and stay valid while the row exists and the dataset stays open.
//  - disableControls()/enableControls() nest; while disabled, bound data sources hear nothing,
//    and on the last enableControls() they are told that the whole dataset changed.
//  - Field objects live while the dataset stays open; a reopen with the same columns keeps them.
// Event handlers may throw; the error leaves the operation and reaches its caller.
#include "dataset/Column.h"
#include "dataset/DataSetError.h"
#include "dataset/Field.h"

#include <QFlags>
#include <functional>
#include <memory>
#include <vector>

namespace dataset {

enum class State { Inactive, Browse, Edit, Insert };

enum class LocateOption { CaseInsensitive = 0x1, PartialKey = 0x2 };
Q_DECLARE_FLAGS(LocateOptions, LocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(LocateOptions)

using Bookmark = quint64; // 0 is no bookmark

// What a dataset tells the data sources bound to it.
enum class DataEvent {
    ActiveChanged,   // opened or closed
    StateChanged,    // browse / edit / insert
    DataSetChanged,  // rows added, removed, reloaded or replaced wholesale
    RecordChanged,   // a value of the current row changed (arg: field index, -1 = all fields)
    Scrolled,        // the current row changed (arg: the new row)
    UpdateRecord,    // post is about to store the row: controls write their pending input now
};

class DataSetObserver {
public:
    virtual ~DataSetObserver() = default;
    virtual void dataEvent(DataEvent event, int arg) = 0;
    // The dataset is being destroyed: forget it.
    virtual void dataSetDestroyed() = 0;
};

class DataSet {
public:
    using Handler = std::function<void(DataSet &)>;

    explicit DataSet(QString name = {});
    virtual ~DataSet();
    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;

    const QString &name() const { return name_; }

    // Events (each given the dataset that fires it).
    Handler beforeOpen;
    Handler afterOpen;
    Handler afterScroll;
    Handler onNewRecord;
    Handler beforePost;

    // --- open and close ---
    void open();
    void close();
    void setActive(bool on) { on ? open() : close(); }
    bool active() const { return state_ != State::Inactive; }
    State state() const { return state_; }
    bool isEditing() const { return state_ == State::Edit || state_ == State::Insert; }
    // False for datasets that cannot be changed (the drReadonly rule of bound buttons).
    virtual bool canModify() const { return true; }

    // --- rows and navigation ---
    int recordCount() const;      // rows held (a pending appended row included)
    bool isEmpty() const { return recordCount() == 0; }
    int recNo() const;            // index of the current row from 0, -1 when there is none
    bool bof() const;
    bool eof() const;
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);
    bool locate(const QString &fieldName, const QVariant &value, LocateOptions options = {});
    // Drops and loads the rows again, keeping the current row number where possible
    // (the navigator's refresh). Fires no open or close events.
    virtual void refresh();

    Bookmark bookmark() const;
    bool bookmarkValid(Bookmark b) const;
    // Throws DataSetError when the row no longer exists.
    void gotoBookmark(Bookmark b);

    // --- editing ---
    void append();
    void edit();
    void post();
    void cancel();
    void remove(); // deletes the current row (cancels a pending insert)
    bool modified() const { return modified_; }

    // --- fields ---
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    Field &field(int index) const { return *fields_.at(index); }
    Field *findField(const QString &name) const;
    Field &fieldByName(const QString &name) const; // DataSetError when missing
    QVariant valueAt(int row, int fieldIndex) const; // a stored value (the buffer for the pending row)

    // --- bound controls ---
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disableCount_ > 0; }
    void addObserver(DataSetObserver *o);
    void removeObserver(DataSetObserver *o);

    // Used by Field.
    QVariant currentValue(int fieldIndex) const;
    QVariant storedValue(int fieldIndex) const;
    void setCurrentValue(int fieldIndex, const QVariant &value);

protected:
    // Subclasses load here: call setFields() and then fill the columns (columnsForLoad()).
    virtual void doOpen() = 0;
    // Called on close before the rows are dropped.
    virtual void doClose() {}
    // Whether close() keeps the rows for the next open (in-memory tables).
    virtual bool keepsRowsWhenClosed() const { return false; }
    // Stores a posted row (row index, its new values; old values through storedValue()).
    // Throwing fails the post and leaves the row pending.
    virtual void doPost(bool inserting, int row, const std::vector<QVariant> &newValues) {}
    // Deletes a stored row; throwing leaves it in place.
    virtual void doDelete(int row) {}

    // Defines the fields; keeps the existing Field objects when the definitions are the same.
    // Drops all rows.
    void setFields(const std::vector<FieldDef> &defs);
    std::vector<Column> &columnsForLoad() { return columns_; }
    // After filling the columns directly, tells the dataset how many rows they hold.
    void finishLoad();
    void dropRows();
    std::vector<FieldDef> fieldDefs() const;
    void notify(DataEvent event, int arg = -1);
    void checkActive() const;

private:
    void checkBrowseMode();
    void setState(State s);
    void scrollTo(int row, bool fire);
    void fireScroll();
    int rowOfBookmark(Bookmark b) const;
    bool rowMatches(int row, int fieldIndex, const QVariant &key, LocateOptions options) const;

    QString name_;
    State state_ = State::Inactive;
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<Column> columns_;
    std::vector<Bookmark> rowIds_;
    Bookmark nextRowId_ = 1;
    int rowCount_ = 0;
    int current_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    // pending row
    std::vector<QVariant> buffer_;
    bool modified_ = false;
    int rowBeforeInsert_ = -1;
    // bound controls
    int disableCount_ = 0;
    bool changedWhileDisabled_ = false;
    std::vector<DataSetObserver *> observers_;
};

} // namespace dataset
