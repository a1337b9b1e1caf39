#pragma once
// Reading an XML pool file: the ranges of prescription numbers that it lists, in document
// order, into the range table (VT). A range is an element whose local name is exactly
// "bloczki" (any prefix, any depth, the document element included) that carries the plain
// attribute "nr_recepty_od". Its attributes are taken as text; nothing is checked here but
// the count "liczba_recept", which must be a whole 32-bit number. The pool editor checks the
// numbers when they reach its edits.
#include "core/Error.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace dataset {
class MemTable;
}

namespace poolxml {

// A file that cannot be read, is too large to read, or is not well-formed XML. The message
// says where.
class PoolXmlError : public core::Error {
public:
    using core::Error::Error;
};

// One range element, its attributes as the file gives them (untrimmed). A missing
// attribute is a null text.
struct RawRange {
    QString first; // "nr_recepty_od"
    QString last;  // "nr_recepty_do"
    QString count; // "liczba_recept"
};

// Parses the whole document and lists its range elements in document order (an element
// before the ones inside it). Raises PoolXmlError when the document is not well-formed.
std::vector<RawRange> parseRanges(const QByteArray &document);

// The count of a range: the text trimmed of blanks and control characters at both ends,
// then converted to a signed 32-bit integer; core::ConvertError when it does not convert
// (a missing attribute included).
int rangeCount(const QString &text);

// Appends one row to VT per range, in order, posting each; VT must be open with the fields
// "Początkowy", "Końcowy" and "Ilość". A count that does not convert stops the walk with
// core::ConvertError: the rows before it stay, the row begun for it is dropped.
void appendRanges(dataset::MemTable &VT, const std::vector<RawRange> &ranges);

// The whole import into VT: VT is closed, emptied and opened, then the file is read and its
// ranges appended. A read or parse error (PoolXmlError) leaves VT open and empty.
void loadPoolFile(dataset::MemTable &VT, const QString &fileName);

} // namespace poolxml
