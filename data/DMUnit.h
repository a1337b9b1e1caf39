#pragma once
// The data module: the database objects of the program, the rules of prescription
// numbers, and (in their own sections) the datasets, settings, identifier codes and
// the update check. One instance lives for the whole program, reached through DM.
#include <QObject>
#include <QString>

class QTimer;

namespace sql {
class Engine;
class Session;
class Database;
class Query;
} // namespace sql

namespace dataset {
class DataSet;
class CachedDataSet;
class MemTable;
class DataSource;
struct UpdateObject;
} // namespace dataset
class MainWindowLink;

#include "webupdate/WizardTexts.h"
namespace webupdate {
class WebUpdate;
} // namespace webupdate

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
    // The provider list SwCDS (an editable copy of QSw, written back through SwUSQL) and the
    // numbers of its current provider RecCDS (copy of QRec, written through RecUSQL), bound
    // to the windows through SWDS and RecDS. The main window hands itself to MainWindow
    // before the lists open: the rules read its two ticks and write status panels 2 and 3
    // (without it the ticks count as off and no panel is written). DMDatasets.cpp.
    MainWindowLink *MainWindow = nullptr;
    sql::Query *QSw = nullptr;
    dataset::CachedDataSet *SwCDS = nullptr;
    dataset::UpdateObject *SwUSQL = nullptr;
    dataset::DataSource *SWDS = nullptr;
    sql::Query *QRec = nullptr;
    dataset::CachedDataSet *RecCDS = nullptr;
    dataset::UpdateObject *RecUSQL = nullptr;
    dataset::DataSource *RecDS = nullptr;
    // The in-memory table of the ranges read from an XML pool file, and its data source;
    // closed and without fields until the start-up defines them.
    dataset::MemTable *VT = nullptr;
    dataset::DataSource *VTDS = nullptr;
    // Makes the components above (closed); run once by the constructor.
    void CreateDatasets();

    void SwCDSBeforeOpen(dataset::DataSet &DataSet);
    void SwCDSAfterOpen(dataset::DataSet &DataSet);
    void SwCDSAfterScroll(dataset::DataSet &DataSet);
    void SwCDSBeforePost(dataset::DataSet &DataSet);
    void SwCDSNewRecord(dataset::DataSet &DataSet);
    void RecCDSBeforeOpen(dataset::DataSet &DataSet);
    void RecCDSAfterOpen(dataset::DataSet &DataSet);

    // The next identifier of a table's integer column: its largest value plus 1, or 1 when
    // the table is empty or the largest value is below 1. Database errors are raised.
    int GetColumnBound(const QString &TableName, const QString &ColumnName);
    // Marks every number of the provider as used (REC_Closed), shown or not, then reloads RecCDS.
    void CloseProviderPrescriptions(int Id);

    // --- identifier codes ---
    // Codes of the current SwCDS row for the form (IdentifierCodes.h).
    QString GetRegonCode();
    QString GetPwzCode();

    // --- update check ---
    // One check after start: enabled by the start-up, fires once after 3000 ms; it writes
    // the outcome into status panel 4 (DMUpdate.cpp).
    QTimer *AutoWebUpdateTimer = nullptr;
    void AutoWebUpdateTimerTimer(QTimer *Sender);
    // True when a TCP connection to the maker's web host on port 80 opens (within 6000 ms)
    // and closes without error; nothing is sent.
    bool IsInternetReachable();
    // The maker's web address ("http://" and the host); its host is the one the probe tries.
    // Tests point it at a server of their own, with a port.
    static const QString MakerWebAddressDefault;
    QString MakerWebAddress;
    // The update component, set up for the program's update server, and the texts of its wizard.
    webupdate::WebUpdate *WebUpdate = nullptr;
    webupdate::WizardTexts WebUpdateWizardPolish;
    void CreateWebUpdate();

private:
    QString appDirOverride_;
    bool updateCheckRunning_ = false;
};

extern TDM *DM;
