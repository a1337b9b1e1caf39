#pragma once
// The database of the program: its file, the schema script, the column upgrades tried on
// every start, and the opening sequence that the start-up runs.
#include <QObject>
#include <QString>
#include <QStringList>

class TDM;

namespace schema {

inline const QString DatabaseFileName = QStringLiteral("Morvela.nx1");
inline const QString AliasName = QStringLiteral("Morvela");
inline const QString CachedAliasName = QStringLiteral("CMorvela");

// The script that creates the four tables and the index on the provider of a number:
// 51 lines, five statements.
QStringList InitScript();
// The column upgrades, one statement each, in the order they run.
QStringList ColumnUpgrades();

// The index behind the stored-number test, created after the upgrades on every start
// (so folders made before it get it too), and the test's query: a stored number,
// trimmed, whose characters from the 22nd-last to the 2nd-last are :Numer.
inline const QString StoredNumberIndex = QStringLiteral(
    "create index if not exists recnumer_tail_idx on m_recepty(substr(trim(REC_Numer), -22, 21))");
inline const QString StoredNumberQuery = QStringLiteral(
    "select REC_Id from m_recepty where substr(trim(REC_Numer), -22, 21) = :Numer limit 1");

// Opens the database at start, in the program folder dm.GetAppDir():
//  1-4. activates both sessions, adds the aliases "Morvela" and "CMorvela" for the folder
//       and opens nxDatabase and CDatabase on them; errors here are raised;
//  5.   runs the schema script QInit, ignoring any error;
//  6.   runs each column upgrade through a query owned by owner, ignoring errors, and
//       then creates the stored-number index, ignoring errors too.
void OpenDatabase(TDM &dm, QObject *owner);

} // namespace schema
