#pragma once
// The program's settings: the registry key they live in and the names of their values.
// The names are those under which earlier versions stored the settings; keep them letter
// for letter. Each reader passes its own default (TDM::ReadBoolSetting, ReadStringSetting).
#include <QString>

namespace settings {

// The key below the current user's root, exactly as the program has always passed it:
// "Software", two backslashes, "Morvela", two backslashes. The registry layer drops the
// empty path components, so this names the one key Software\Morvela.
inline const QString RegistryKey = QStringLiteral("Software\\\\Morvela\\\\");

inline const QString SzablonWydruju = QStringLiteral("SzablonWydruju");         // text, "recepta02.fr3"
inline const QString WyswietlajDelSw = QStringLiteral("WyswietlajDelSw");       // boolean, false
inline const QString WyswietlajDelRec = QStringLiteral("WyswietlajDelRec");     // boolean, false
inline const QString DrukujRamki = QStringLiteral("DrukujRamki");               // boolean, true
inline const QString LinieRozdzielajace = QStringLiteral("LinieRozdzielajace"); // boolean, true
inline const QString SkladajWBloczki = QStringLiteral("SkladajWBloczki");       // boolean, true
inline const QString DrukujOkladke = QStringLiteral("DrukujOkladke");           // boolean, true
inline const QString StopkaDrukarni = QStringLiteral("StopkaDrukarni");         // text, empty

} // namespace settings
