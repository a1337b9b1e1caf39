#include "dataset/MemTable.h"

namespace dataset {

MemTable::MemTable(QString name) : DataSet(std::move(name)) {}

void MemTable::clearFields()
{
    if (active())
        throw DataSetError(QStringLiteral("Nie można usunąć pól otwartego zbioru danych %1").arg(name()).trimmed());
    setFields({});
}

void MemTable::clear()
{
    if (active()) {
        cancel();
        dropRows();
        first();
        notify(DataEvent::DataSetChanged);
    } else {
        dropRows();
    }
}

void MemTable::doOpen()
{
    if (defs_.defs() != DataSet::fieldDefs())
        setFields(defs_.defs()); // new definitions: the rows of the old ones go
    else
        finishLoad(); // keep the rows held while closed
}

} // namespace dataset
