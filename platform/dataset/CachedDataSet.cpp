/*
 * Copies a source query's rows into the dataset's typed columns and writes edits back through an
 * update object's SQL. doOpen reopens the query, maps each SQL field type to a dataset type, sets
 * the fields, fills the columns in one pass and ends with finishLoad; a QueryCloser closes the
 * query on each way out after it opened. doPost and doDelete pick the insert, modify or delete
 * lines and hand them to runStatement, which fills each parameter by field name.
 */
#include "dataset/CachedDataSet.h"

#include "sql/Database.h"
#include "sql/Query.h"

namespace dataset {

namespace {

FieldType fromSql(sql::FieldType t)
{
    switch (t) {
    case sql::FieldType::Integer: return FieldType::Integer;
    case sql::FieldType::LargeInt: return FieldType::LargeInt;
    case sql::FieldType::Float: return FieldType::Float;
    case sql::FieldType::String: return FieldType::String;
    case sql::FieldType::Memo: return FieldType::Memo;
    case sql::FieldType::Blob: return FieldType::Blob;
    case sql::FieldType::Boolean: return FieldType::Boolean;
    case sql::FieldType::DateTime: return FieldType::DateTime;
    case sql::FieldType::Unknown: break; // an expression over no row: text
    }
    // Any value the switch does not return for, Unknown included, is read as text.
    return FieldType::String;
}

// Closes the source query however the load ends.
struct QueryCloser {
    sql::Query &q;
    ~QueryCloser() { q.close(); }
};

} // namespace

CachedDataSet::CachedDataSet(QString name) : DataSet(std::move(name)) {}

void CachedDataSet::doOpen()
{
    if (!source_)
        throw DataSetError(QStringLiteral("Zbiór danych %1 nie ma zapytania źródłowego").arg(name()).simplified());
    sql::Query &q = *source_;
    // Closing first makes open() run the query anew with its current SQL and parameters, even if
    // it was left open.
    q.close();
    q.open();
    // Made only after open() succeeds, so a failing open is not followed by a close; from here any
    // exception while loading still closes the query.
    QueryCloser closer{q};

    const int n = q.fieldCount();
    std::vector<FieldDef> defs;
    defs.reserve(n);
    for (int i = 0; i < n; ++i) {
        const sql::Field &f = q.field(i);
        const FieldType t = fromSql(f.type());
        // Only String fields carry the SQL field's size; Memo and every other type get 0.
        defs.push_back(FieldDef{f.name(), t, t == FieldType::String ? f.size() : 0, false});
    }
    // The row loop indexes cols by the query's field position, so the columns taken must follow
    // the order of defs.
    setFields(defs);

    // One pass over the rows, each value straight into its typed column.
    std::vector<Column> &cols = columnsForLoad();
    // The types are copied out once, so the row loop looks up no definitions per value.
    std::vector<FieldType> types;
    for (const FieldDef &d : defs)
        types.push_back(d.type);
    for (; !q.eof(); q.next()) {
        for (int i = 0; i < n; ++i) {
            const sql::Field &f = q.field(i);
            Column &c = cols[i];
            // A null still appends a row, keeping every column the same length as the rows read.
            if (f.isNull()) {
                c.appendNull();
                continue;
            }
            switch (types[i]) {
            case FieldType::Integer:
            case FieldType::LargeInt: c.appendInt(f.asLargeInt()); break;
            // Booleans are stored as 1 or 0 in the integer storage.
            case FieldType::Boolean: c.appendInt(f.asBoolean() ? 1 : 0); break;
            case FieldType::Float: c.appendDouble(f.asFloat()); break;
            case FieldType::String:
            // Text goes in as raw UTF-8 bytes, which the column widens directly when they are all
            // ASCII.
            case FieldType::Memo: c.appendUtf8(f.utf8Data(), f.byteSize()); break;
            case FieldType::Blob: c.appendBytes(f.asBytes()); break;
            case FieldType::DateTime: c.appendDateTime(f.asDateTime()); break;
            }
        }
    }
    finishLoad();
}

void CachedDataSet::runStatement(const QStringList &lines, const char *what, const std::vector<QVariant> *newValues)
{
    // An empty statement list throws, naming the dataset and which statement is missing.
    if (lines.isEmpty())
        throw DataSetError(QStringLiteral("Zbiór danych %1 nie ma polecenia %2")
                               .arg(name(), QString::fromLatin1(what)).simplified());
    // A separate query on the source's database, so the source query and its results stay
    // untouched.
    sql::Query stmt(source_->database());
    stmt.setSql(lines);
    sql::Params &params = stmt.params();
    for (int i = 0; i < params.count(); ++i) {
        sql::Param &p = params.at(i);
        QString fieldName = p.name();
        bool old = false;
        // The prefix test ignores case: ":OLD$Price" sets old and looks up "Price", ":new$Price"
        // and ":Price" both take the new value.
        if (fieldName.startsWith(QLatin1String("old$"), Qt::CaseInsensitive)) {
            old = true;
            fieldName = fieldName.mid(4);
        } else if (fieldName.startsWith(QLatin1String("new$"), Qt::CaseInsensitive)) {
            fieldName = fieldName.mid(4);
        }
        const Field &f = fieldByName(fieldName);
        // Old values, and every value on delete (newValues is null), come from the stored row; the
        // rest come from newValues at the field's index.
        if (old || !newValues)
            p.setValue(storedValue(f.index()));
        else
            p.setValue((*newValues)[f.index()]);
    }
    stmt.execSQL();
}

void CachedDataSet::doPost(bool inserting, int, const std::vector<QVariant> &newValues)
{
    // Without an update object the change stays in the cached rows only.
    if (!update_)
        return;
    if (inserting)
        runStatement(update_->insertSql, "wstawiania", &newValues);
    else
        runStatement(update_->modifySql, "zmiany", &newValues);
}

void CachedDataSet::doDelete(int)
{
    if (update_)
        runStatement(update_->deleteSql, "usuwania", nullptr);
}

} // namespace dataset
