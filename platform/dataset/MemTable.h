#pragma once
// MemTable: an in-memory table whose fields come from a list of definitions set in code.
// Its rows live in memory only; they are kept while the table is closed and dropped by
// clear() or by a change of the field definitions.
//
//   table.close(); table.clearFields(); table.fieldDefs().clear();
//   table.fieldDefs().add("Początkowy", FieldType::String, 30, false); ...
//   table.clear(); table.open(); table.append(); table.fieldByName("...").setValue(v); table.post();
#include "dataset/DataSet.h"

namespace dataset {

class FieldDefList {
public:
    void clear() { defs_.clear(); }
    void add(const QString &name, FieldType type, int size = 0, bool required = false)
    {
        defs_.push_back(FieldDef{name, type, size, required});
    }
    int count() const { return static_cast<int>(defs_.size()); }
    const FieldDef &at(int i) const { return defs_.at(i); }
    const std::vector<FieldDef> &defs() const { return defs_; }

private:
    std::vector<FieldDef> defs_;
};

class MemTable : public DataSet {
public:
    explicit MemTable(QString name = {});

    FieldDefList &fieldDefs() { return defs_; }
    const FieldDefList &fieldDefs() const { return defs_; }
    // Drops the field objects (and the rows). Only on a closed table.
    void clearFields();
    // Cancels a pending insert or edit and deletes every row; the table keeps its state.
    void clear();

protected:
    void doOpen() override;
    bool keepsRowsWhenClosed() const override { return true; }

private:
    FieldDefList defs_;
};

} // namespace dataset
