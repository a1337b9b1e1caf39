#pragma once
// Maps the program's SQL dialect onto SQLite. Kept apart from the engine so that it can
// be tested on its own.
//  - ":Name" parameters (letters, digits, "_", "$") become "?N", N counting the distinct
//    names (case-insensitive) in order of first appearance.
//  - "create table T DEFAULT LOCALE 1045 (...)" drops the locale clause and gives every
//    text column of T (char, varchar, TEXT, ...) the Polish collation "pl"; so does
//    "alter table T add C <text type>" when T's text columns already have it.
//  - "substring(x from a for b)" becomes "substr(x , a , b)".
//  - The text is split into statements at ";" outside literals and comments; empty
//    statements are dropped.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace sql {

struct Translation {
    std::vector<QByteArray> statements; // UTF-8, each ready for sqlite3_prepare_v2
    QStringList paramNames;             // parameter i is "?<i+1>" in the statements
    bool cacheable = true;              // false when the result depends on the schema
};

// Answers whether the text columns of a table carry the Polish collation.
using LocalizedTableTest = std::function<bool(const QString &table)>;

// Throws DatabaseError for an unsupported locale number.
Translation translateSql(const QString &text, const LocalizedTableTest &isLocalized = {});

// The parameter names of a text, as translateSql() numbers them.
QStringList parameterNames(const QString &text);

// The name of the Polish collation registered on every connection.
inline constexpr const char *polishCollation = "pl";

} // namespace sql
