#pragma once
// CachedDataSet: an editable copy of the rows of a source query, written back through an
// update object.
//
//  - open() fires beforeOpen, runs the source query with its SQL text and parameter values
//    of that moment, copies every row in one pass (fields and order as the query gives them),
//    closes the query, and fires afterOpen (and afterScroll on the first row, see DataSet).
//  - close() drops the copy; the next open() runs the query again. The source query is never
//    opened by anything else.
//  - post() runs at once, on the source query's database, the update object's insert
//    statement for a new row or its modify statement for a changed one; remove() runs its
//    delete statement. In those statements ":new$Field" is the field's value after the
//    change, ":old$Field" its value as read (NULL for a new row), and a plain ":Field" the
//    new value. A failing statement fails the post (or delete) with the database's error and
//    the row keeps its insert or edit state. Without an update object changes stay in the
//    copy only.
#include "dataset/DataSet.h"

#include <QStringList>

namespace sql {
class Query;
}

namespace dataset {

// The three statements that write a cached dataset's changes back to its table.
struct UpdateObject {
    QStringList insertSql;
    QStringList modifySql;
    QStringList deleteSql;
};

class CachedDataSet : public DataSet {
public:
    explicit CachedDataSet(QString name = {});

    void setSourceQuery(sql::Query *query) { source_ = query; }
    sql::Query *sourceQuery() const { return source_; }
    void setUpdateObject(UpdateObject *update) { update_ = update; }
    UpdateObject *updateObject() const { return update_; }

protected:
    void doOpen() override;
    void doPost(bool inserting, int row, const std::vector<QVariant> &newValues) override;
    void doDelete(int row) override;

private:
    void runStatement(const QStringList &lines, const char *what, const std::vector<QVariant> *newValues);

    sql::Query *source_ = nullptr;
    UpdateObject *update_ = nullptr;
};

} // namespace dataset
