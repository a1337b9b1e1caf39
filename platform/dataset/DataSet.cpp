/*
 * Keeps a dataset's rows in one Column per field, with a current row index, bof/eof flags and the
 * states Inactive, Browse, Edit and Insert. Subclasses supply rows in doOpen() (setFields(), fill
 * columnsForLoad(), finishLoad()) and store changes in doPost() and doDelete(). The pending row
 * lives in buffer_ until post() copies it into the columns or cancel() drops it. Each operation
 * that leaves a pending row goes through checkBrowseMode() first. Each change reaches bound
 * observers through notify(), which disableControls() can hold back.
 */
#include "dataset/DataSet.h"

#include <algorithm>

namespace dataset {

DataSet::DataSet(QString name) : name_(std::move(name)) {}

DataSet::~DataSet()
{
    // Bound sources must not call back into a dataset that is going away.
    for (DataSetObserver *o : std::vector<DataSetObserver *>(observers_))
        o->dataSetDestroyed();
}

// --- open and close ---------------------------------------------------------------------

void DataSet::open()
{
    if (active())
        return;
    if (beforeOpen)
        beforeOpen(*this);
    // state_ is still Inactive while doOpen() runs, so a failed load leaves the dataset closed.
    // Rows it appended half way are dropped unless the subclass keeps rows when closed, and the
    // error goes on to the caller.
    try {
        doOpen();
    } catch (...) {
        if (!keepsRowsWhenClosed())
            dropRows();
        throw;
    }
    // The first row becomes current, or -1 with no rows. bof is true after every open and eof only
    // when empty: three rows give current 0, bof true, eof false.
    state_ = State::Browse;
    current_ = rowCount_ > 0 ? 0 : -1;
    bof_ = true;
    eof_ = rowCount_ == 0;
    modified_ = false;
    notify(DataEvent::ActiveChanged);
    notify(DataEvent::DataSetChanged);
    if (afterOpen)
        afterOpen(*this);
    if (rowCount_ > 0)
        fireScroll();
}

void DataSet::close()
{
    if (!active())
        return;
    if (state_ == State::Insert)
        cancel(); // a pending appended row is dropped, not kept with the table
    // An Edit-state row is discarded without a post: its buffer is cleared and the state goes
    // straight to Inactive.
    buffer_.clear();
    modified_ = false;
    doClose();
    if (!keepsRowsWhenClosed())
        dropRows();
    state_ = State::Inactive;
    current_ = -1;
    bof_ = eof_ = true;
    notify(DataEvent::ActiveChanged);
    notify(DataEvent::DataSetChanged);
}

void DataSet::refresh()
{
    checkActive();
    checkBrowseMode();
    const int keep = current_;
    doClose();
    if (!keepsRowsWhenClosed())
        dropRows();
    try {
        doOpen();
    } catch (...) {
        // A load that broke off half way leaves no partial rows behind, and bound
        // controls stop showing the rows that are gone.
        if (!keepsRowsWhenClosed()) {
            dropRows();
            bof_ = eof_ = true;
        }
        notify(DataEvent::DataSetChanged);
        throw;
    }
    // The old row number is clamped to the new count: standing on row 7 when the reload yields 5
    // rows leaves row 4 current.
    current_ = rowCount_ == 0 ? -1 : std::clamp(keep, 0, rowCount_ - 1);
    bof_ = current_ <= 0;
    eof_ = rowCount_ == 0;
    notify(DataEvent::DataSetChanged);
    if (rowCount_ > 0)
        fireScroll();
}

void DataSet::setFields(const std::vector<FieldDef> &defs)
{
    // Rows are dropped even when the definitions match, so a load always starts from empty
    // columns. Field objects and columns are rebuilt only when some definition differs, which
    // keeps Field pointers valid across a reopen with the same layout.
    dropRows();
    if (fieldDefs() != defs) {
        fields_.clear();
        columns_.clear();
        for (size_t i = 0; i < defs.size(); ++i) {
            fields_.push_back(std::make_unique<Field>(*this, static_cast<int>(i), defs[i]));
            columns_.emplace_back(defs[i].type);
        }
    }
}

std::vector<FieldDef> DataSet::fieldDefs() const
{
    std::vector<FieldDef> defs;
    defs.reserve(fields_.size());
    for (const auto &f : fields_)
        defs.push_back(f->def());
    return defs;
}

void DataSet::finishLoad()
{
    // The row count comes from the first column, so a loader must fill every column to the same
    // length. Ids continue from nextRowId_ and are never reused: three rows loaded first get 1 to
    // 3, and after a reload 4 to 6, so old bookmarks stop matching.
    rowCount_ = columns_.empty() ? 0 : columns_.front().size();
    rowIds_.resize(rowCount_);
    for (int i = 0; i < rowCount_; ++i)
        rowIds_[i] = nextRowId_++;
}

void DataSet::dropRows()
{
    for (Column &c : columns_)
        c.clear();
    rowIds_.clear();
    rowCount_ = 0;
    current_ = -1;
}

void DataSet::checkActive() const
{
    if (!active())
        throw DataSetError(QStringLiteral("Nie można wykonać tej operacji na zamkniętym zbiorze danych %1").arg(name_).trimmed());
}

// --- navigation -------------------------------------------------------------------------

int DataSet::recordCount() const { return active() ? rowCount_ : 0; }
int DataSet::recNo() const { return active() ? current_ : -1; }
// A closed dataset reports both bof and eof, so the usual while (!eof()) loop never runs on it.
bool DataSet::bof() const { return !active() || bof_; }
bool DataSet::eof() const { return !active() || eof_; }

void DataSet::fireScroll()
{
    notify(DataEvent::Scrolled, current_);
    if (afterScroll)
        afterScroll(*this);
}

void DataSet::scrollTo(int row, bool fire)
{
    // Only moves the index; callers set bof_ and eof_ before calling.
    current_ = row;
    if (fire)
        fireScroll();
}

void DataSet::first()
{
    checkActive();
    checkBrowseMode();
    bof_ = true;
    eof_ = rowCount_ == 0;
    if (rowCount_ > 0)
        scrollTo(0, true);
}

void DataSet::last()
{
    checkActive();
    checkBrowseMode();
    eof_ = true;
    bof_ = rowCount_ == 0;
    if (rowCount_ > 0)
        scrollTo(rowCount_ - 1, true);
}

void DataSet::next()
{
    checkActive();
    checkBrowseMode();
    // At the last row, or with no current row, next() only sets eof and fires nothing; bof is left
    // as it was.
    if (current_ >= 0 && current_ < rowCount_ - 1) {
        bof_ = eof_ = false;
        scrollTo(current_ + 1, true);
    } else {
        eof_ = true;
    }
}

void DataSet::prior()
{
    checkActive();
    checkBrowseMode();
    if (current_ > 0) {
        bof_ = eof_ = false;
        scrollTo(current_ - 1, true);
    } else {
        bof_ = true;
    }
}

void DataSet::moveTo(int row)
{
    checkActive();
    // Checked before checkBrowseMode(), so a click on the current row or a missing row neither
    // posts nor cancels the pending row.
    if (row < 0 || row >= rowCount_ || row == current_)
        return;
    checkBrowseMode();
    if (row >= rowCount_) // the pending row was cancelled meanwhile
        return;
    bof_ = eof_ = false;
    scrollTo(row, true);
}

bool DataSet::rowMatches(int row, int fi, const QVariant &key, LocateOptions options) const
{
    const Column &col = columns_[fi];
    // An invalid key searches for NULL: it matches NULL rows and nothing else.
    if (!key.isValid())
        return col.isNull(row);
    if (col.isNull(row))
        return false;
    const FieldType type = fields_[fi]->type();
    const bool text = type == FieldType::String || type == FieldType::Memo;
    // Without options, a non-text key is coerced to the column's type for each row, so the string
    // "42" finds integer 42. A key that cannot convert matches no row.
    if (options == LocateOptions() && !text) {
        // Exact match on a typed column: compare as that type.
        QVariant k;
        try {
            k = coerceValue(key, type);
        } catch (const core::Error &) {
            return false;
        }
        return col.get(row) == k;
    }
    const Qt::CaseSensitivity cs = options.testFlag(LocateOption::CaseInsensitive) ? Qt::CaseInsensitive
                                                                                   : Qt::CaseSensitive;
    // Otherwise the comparison is by text. Text columns are read in place through textAt(), and
    // other columns through variantToText(), so PartialKey "12" on an integer column matches 123.
    const QString keyText = variantToText(key);
    const QString other = text ? QString() : variantToText(col.get(row));
    const QStringView rowText = text ? col.textAt(row) : QStringView(other);
    if (options.testFlag(LocateOption::PartialKey))
        return rowText.startsWith(keyText, cs);
    return rowText.compare(keyText, cs) == 0;
}

bool DataSet::locate(const QString &fieldName, const QVariant &value, LocateOptions options)
{
    checkActive();
    checkBrowseMode();
    const Field &f = fieldByName(fieldName);
    // Scans from row 0 and stops at the first match; a miss leaves the position and flags
    // untouched.
    for (int row = 0; row < rowCount_; ++row) {
        if (rowMatches(row, f.index(), value, options)) {
            bof_ = row == 0;
            eof_ = false;
            scrollTo(row, true); // also when it is the current row
            return true;
        }
    }
    return false;
}

int DataSet::rowOfBookmark(Bookmark b) const
{
    // 0 never names a row, because nextRowId_ starts at 1.
    if (b == 0)
        return -1;
    // Rows are numbered in load order, so the id usually sits at or before its index.
    auto it = std::lower_bound(rowIds_.begin(), rowIds_.end(), b);
    // lower_bound needs rowIds_ ascending. This holds because ids are only appended in increasing
    // order and erasing keeps that order. With ids [1, 2, 5], bookmark 5 sits at index 2, while
    // bookmark 3 lands on 5 and yields -1.
    if (it != rowIds_.end() && *it == b)
        return static_cast<int>(it - rowIds_.begin());
    return -1;
}

Bookmark DataSet::bookmark() const
{
    if (!active() || current_ < 0)
        return 0;
    return rowIds_[current_];
}

bool DataSet::bookmarkValid(Bookmark b) const { return active() && rowOfBookmark(b) >= 0; }

void DataSet::gotoBookmark(Bookmark b)
{
    checkActive();
    checkBrowseMode();
    const int row = rowOfBookmark(b);
    if (row < 0)
        throw DataSetError(QStringLiteral("Nie znaleziono zakładki"));
    bof_ = eof_ = false;
    scrollTo(row, true);
}

// --- editing ----------------------------------------------------------------------------

void DataSet::setState(State s)
{
    if (state_ == s)
        return;
    state_ = s;
    notify(DataEvent::StateChanged);
}

void DataSet::checkBrowseMode()
{
    if (!isEditing())
        return;
    notify(DataEvent::UpdateRecord); // controls write pending input, which may modify the row
    // A modified row is posted and an untouched one cancelled. If post() throws, the error leaves
    // the calling navigation or append before it moves, so the row stays pending.
    if (modified_)
        post();
    else
        cancel();
}

void DataSet::append()
{
    checkActive();
    checkBrowseMode();
    if (!canModify())
        throw DataSetError(QStringLiteral("Nie można modyfikować zbioru danych tylko do odczytu"));
    // Remembered so cancel() can go back to the row that was current before the insert.
    rowBeforeInsert_ = current_;
    for (Column &c : columns_)
        c.appendNull();
    rowIds_.push_back(nextRowId_++); // ids stay ascending, so bookmarks keep working
    ++rowCount_;
    current_ = rowCount_ - 1;
    buffer_.assign(fields_.size(), QVariant());
    bof_ = eof_ = false;
    state_ = State::Insert;
    notify(DataEvent::DataSetChanged);
    notify(DataEvent::StateChanged);
    notify(DataEvent::Scrolled, current_);
    // A throwing onNewRecord takes the new row out again before the error reaches the caller.
    try {
        if (onNewRecord)
            onNewRecord(*this);
    } catch (...) {
        cancel();
        throw;
    }
    // Cleared after onNewRecord, so defaults set there do not count as a modification on their
    // own: navigating away from such a row cancels it.
    modified_ = false;
}

void DataSet::edit()
{
    checkActive();
    if (isEditing())
        return;
    if (!canModify())
        throw DataSetError(QStringLiteral("Nie można modyfikować zbioru danych tylko do odczytu"));
    // An empty dataset has no row to copy, so edit() starts an insert instead.
    if (rowCount_ == 0) {
        append();
        return;
    }
    buffer_.resize(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i)
        buffer_[i] = columns_[i].get(current_);
    modified_ = false;
    setState(State::Edit);
}

void DataSet::post()
{
    checkActive();
    if (!isEditing())
        return;
    // Controls write their pending input first, so the required check and beforePost see it.
    // beforePost may throw to stop the post with the row still pending.
    notify(DataEvent::UpdateRecord);
    if (beforePost)
        beforePost(*this);
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i]->required() && !buffer_[i].isValid())
            throw DataSetError(QStringLiteral("Pole '%1' musi mieć wartość").arg(fields_[i]->name()));
    }
    const bool inserting = state_ == State::Insert;
    doPost(inserting, current_, buffer_); // an error leaves the row pending
    // Columns are written only after doPost() returns. The buffer values were already converted by
    // setCurrentValue(), as Column::set expects.
    for (size_t i = 0; i < fields_.size(); ++i)
        columns_[i].set(current_, buffer_[i]);
    buffer_.clear();
    modified_ = false;
    setState(State::Browse);
    notify(DataEvent::RecordChanged, -1);
}

void DataSet::cancel()
{
    checkActive();
    if (!isEditing())
        return;
    buffer_.clear();
    modified_ = false;
    if (state_ == State::Insert) {
        // The inserted row is still at current_, because moving away from it would have posted or
        // cancelled it first.
        const int row = current_;
        for (Column &c : columns_)
            c.erase(row);
        rowIds_.erase(rowIds_.begin() + row);
        --rowCount_;
        // Returns near the row that was current before append(). With row 3 of 5 current, append
        // makes row 5 of 6, and cancel leaves 5 rows with row 3 current. An insert into an empty
        // dataset returns to no current row.
        current_ = rowCount_ == 0 ? -1 : std::clamp(rowBeforeInsert_, 0, rowCount_ - 1);
        bof_ = current_ <= 0;
        eof_ = rowCount_ == 0;
        state_ = State::Browse;
        notify(DataEvent::StateChanged);
        notify(DataEvent::DataSetChanged);
        notify(DataEvent::Scrolled, current_);
    } else {
        setState(State::Browse);
        notify(DataEvent::RecordChanged, -1);
    }
}

void DataSet::remove()
{
    checkActive();
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (rowCount_ == 0)
        throw DataSetError(QStringLiteral("Nie można wykonać tej operacji na pustym zbiorze danych"));
    if (!canModify())
        throw DataSetError(QStringLiteral("Nie można modyfikować zbioru danych tylko do odczytu"));
    // Pending edits are discarded, not posted, before the row is deleted.
    if (state_ == State::Edit)
        cancel();
    const int row = current_;
    doDelete(row); // an error leaves the row in place
    for (Column &c : columns_)
        c.erase(row);
    rowIds_.erase(rowIds_.begin() + row);
    --rowCount_;
    // The index stays put, so the following row becomes current, or the new last row when the last
    // one was deleted: deleting row 2 of 3 leaves row 1 current.
    current_ = rowCount_ == 0 ? -1 : std::min(row, rowCount_ - 1);
    bof_ = current_ <= 0;
    eof_ = rowCount_ == 0;
    notify(DataEvent::DataSetChanged);
    if (rowCount_ > 0)
        fireScroll();
}

// --- fields -----------------------------------------------------------------------------

Field *DataSet::findField(const QString &name) const
{
    for (const auto &f : fields_)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field &DataSet::fieldByName(const QString &name) const
{
    if (Field *f = findField(name))
        return *f;
    throw DataSetError(QStringLiteral("%1: nie znaleziono pola '%2'").arg(name_.isEmpty() ? QStringLiteral("Zbiór danych") : name_, name));
}

QVariant DataSet::valueAt(int row, int fieldIndex) const
{
    if (isEditing() && row == current_)
        return buffer_[fieldIndex];
    return columns_[fieldIndex].get(row);
}

QVariant DataSet::currentValue(int fieldIndex) const
{
    checkActive();
    if (isEditing())
        return buffer_[fieldIndex];
    if (current_ < 0)
        return {};
    return columns_[fieldIndex].get(current_);
}

QVariant DataSet::storedValue(int fieldIndex) const
{
    checkActive();
    // A pending insert has no stored values yet, so its old values are all NULL.
    if (current_ < 0 || state_ == State::Insert)
        return {};
    return columns_[fieldIndex].get(current_);
}

void DataSet::setCurrentValue(int fieldIndex, const QVariant &value)
{
    checkActive();
    if (!isEditing())
        throw DataSetError(QStringLiteral("Zbiór danych %1 nie jest w trybie edycji ani wstawiania").arg(name_).simplified());
    const Field &f = *fields_[fieldIndex];
    QVariant v = coerceValue(value, f.type(), f.size());
    // The validity test makes a switch between NULL and a value count as a change even when the
    // two QVariants compare equal. An unchanged value sets no modified flag and sends no event.
    if (buffer_[fieldIndex] == v && buffer_[fieldIndex].isValid() == v.isValid())
        return;
    buffer_[fieldIndex] = std::move(v);
    modified_ = true;
    notify(DataEvent::RecordChanged, fieldIndex);
}

// --- bound controls ---------------------------------------------------------------------

void DataSet::disableControls() { ++disableCount_; }

void DataSet::enableControls()
{
    // An extra call at zero is ignored, so the count never goes negative.
    if (disableCount_ == 0)
        return;
    // Suppressed events are not replayed one by one. If any arrived, the broad events are sent
    // once, so controls re-read state, rows and position.
    if (--disableCount_ == 0 && changedWhileDisabled_) {
        changedWhileDisabled_ = false;
        notify(DataEvent::ActiveChanged);
        notify(DataEvent::StateChanged);
        notify(DataEvent::DataSetChanged);
        notify(DataEvent::Scrolled, current_);
    }
}

void DataSet::addObserver(DataSetObserver *o)
{
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end())
        observers_.push_back(o);
}

void DataSet::removeObserver(DataSetObserver *o)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

void DataSet::notify(DataEvent event, int arg)
{
    // UpdateRecord passes through while controls are disabled, because post() relies on controls
    // writing their pending input.
    if (disableCount_ > 0 && event != DataEvent::UpdateRecord) {
        changedWhileDisabled_ = true;
        return;
    }
    // Observers are told from a copy of the list, so one that removes itself in its handler does
    // not disturb the loop.
    for (DataSetObserver *o : std::vector<DataSetObserver *>(observers_))
        o->dataEvent(event, arg);
}

} // namespace dataset
