#pragma once
// The data module: the database objects of the program, the rules of prescription
// numbers, and (in their own sections) the datasets, settings, identifier codes and
// the update check. One instance lives for the whole program, reached through DM.
#include <QObject>
#include <QString>

namespace sql {
class Engine;
class Session;
class Database;
class Query;
} // namespace sql

class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(QObject *parent = nullptr);
    ~TDM() override;

    // --- database ---
    // One engine with two sessions; nxDatabase (alias "Morvela", session nxSession) serves
    // the program's queries, CDatabase (alias "CMorvela", session CSession) the working
    // copies of the cached datasets. Both open the same file in the program's folder.
    // All closed until the start-up opens them (schema::OpenDatabase).
    sql::Engine *nxServerEngine = nullptr;
    sql::Session *nxSession = nullptr;
    sql::Session *CSession = nullptr;
    sql::Database *nxDatabase = nullptr;
    sql::Database *CDatabase = nullptr;
    sql::Query *QInit = nullptr; // the schema script

    // The folder of the running program file, ending in "/".
    QString GetAppDir() const;
    // Points GetAppDir at another folder; for tests, which run the start-up on a
    // temporary folder. An empty text restores the program's folder.
    void SetAppDirForTesting(const QString &folder);

    // --- prescription numbers ---
    int ComputeCheckDigit(const QString &text) const;
    // True when the number keeps every rule and is not stored (message empty); otherwise
    // false with the message of the first rule broken. A conversion error of characters
    // 1-2 or 3-4 is raised (core::ConvertError), leaving the message empty.
    bool ValidatePrescriptionNumber(const QString &number, QString &message);
    // True when a stored number, trimmed, ends with characters 1-21 of the given
    // 22-character number followed by one more character. Database errors are raised.
    bool PrescriptionNumberExists(const QString &number);
    // Numbers from first to last, both included; -1 when either is invalid or stored or
    // their types differ. Raises core::ConvertError when the differing tails exceed
    // 2147483647.
    qint64 CountNumbersInRange(const QString &first, const QString &last);

    // --- settings ---
    // Named values in the current user's key Software\Morvela (names in SettingNames.h).
    // A read gives the stored value, or Default when the key or the value is missing; a
    // value of another kind raises registry::RegistryError. A write stores the value,
    // creating the key when needed, and raises registry::RegistryError when it cannot.
    bool ReadBoolSetting(const QString &Name, bool Default) const;
    QString ReadStringSetting(const QString &Name, const QString &Default) const;
    void WriteBoolSetting(const QString &Name, bool Value);
    void WriteStringSetting(const QString &Name, const QString &Value);

    // --- datasets ---

    // --- identifier codes ---

    // --- update check ---

private:
    QString appDirOverride_;
};

extern TDM *DM;
