// The data module's provider and prescription datasets and their rules.
#include "data/DMUnit.h"

#include "data/IdentifierCodes.h"
#include "data/MainWindowLink.h"
#include "dataset/CachedDataSet.h"
#include "dataset/DataSource.h"
#include "dataset/MemTable.h"
#include "sql/Query.h"

#include <climits>

namespace {

// Owns the dataset components that are no QObjects, as a child of the data module.
class DatasetComponents : public QObject {
public:
    using QObject::QObject;
    // TDM keeps raw pointers into these members (SwCDS, RecCDS, SwUSQL, RecUSQL, VT). They stay
    // valid as long as this object, which the data module owns as its child.
    dataset::CachedDataSet swCDS{QStringLiteral("SwCDS")};
    dataset::CachedDataSet recCDS{QStringLiteral("RecCDS")};
    dataset::UpdateObject swUSQL;
    dataset::UpdateObject recUSQL;
    dataset::MemTable vt{QStringLiteral("VT")};
};

} // namespace

// Builds each list in the same order: the source query on nxDatabase, its update statements, the
// cached dataset bound to both with its handlers, then the data source that the windows use.
// Nothing is opened here.
void TDM::CreateDatasets()
{
    // Parented to the data module, so the components are destroyed together with it.
    auto *components = new DatasetComponents(this);

    QSw = new sql::Query(nxDatabase, this);
    QSw->setSql({
        QStringLiteral("select"),
        QStringLiteral("  SW_Id,"),
        QStringLiteral("  SW_NazwaSkrocona,"),
        QStringLiteral("  SW_Logo,"),
        QStringLiteral("  SW_HTML,"),
        QStringLiteral("  SW_REGON,"),
        QStringLiteral("  SW_Lekarz,"),
        QStringLiteral("  SW_PrWyk,"),
        QStringLiteral("  SW_Active,"),
        QStringLiteral("  SW_Status,"),
        QStringLiteral("  SW_Flaga,"),
        QStringLiteral("  SW_TS,"),
        QStringLiteral("  SW_NFZ,"),
        QStringLiteral("  SW_Uwagi"),
        QStringLiteral("from"),
        QStringLiteral("  m_swiadczeniodawca"),
        QStringLiteral("where"),
        QStringLiteral("  SW_Active in (:Tak,:Nie)"),
        QStringLiteral("order by"),
        QStringLiteral("  SW_NazwaSkrocona"),
    });
    // With both parameters true, the filter reads "SW_Active in (true,true)" and lists only active
    // providers. SwCDSBeforeOpen sets Nie to false when hidden providers are wanted, which gives
    // (true,false) and admits every row.
    QSw->paramByName(QStringLiteral("Tak")).setAsBoolean(true);
    QSw->paramByName(QStringLiteral("Nie")).setAsBoolean(true);

    SwUSQL = &components->swUSQL;
    // The :new$ parameters take the values of the row being written back; the statement writes the
    // same thirteen columns that the select reads.
    SwUSQL->insertSql = {
        QStringLiteral("insert into m_swiadczeniodawca"),
        QStringLiteral("("),
        QStringLiteral("  SW_Id,"),
        QStringLiteral("  SW_NazwaSkrocona,"),
        QStringLiteral("  SW_REGON,"),
        QStringLiteral("  SW_Lekarz,"),
        QStringLiteral("  SW_PrWyk,"),
        QStringLiteral("  SW_Logo,"),
        QStringLiteral("  SW_HTML,"),
        QStringLiteral("  SW_Active,"),
        QStringLiteral("  SW_Status,"),
        QStringLiteral("  SW_Flaga,"),
        QStringLiteral("  SW_TS,"),
        QStringLiteral("  SW_NFZ,"),
        QStringLiteral("  SW_Uwagi"),
        QStringLiteral(")"),
        QStringLiteral("values"),
        QStringLiteral("("),
        QStringLiteral("  :new$SW_Id,"),
        QStringLiteral("  :new$SW_NazwaSkrocona,"),
        QStringLiteral("  :new$SW_REGON,"),
        QStringLiteral("  :new$SW_Lekarz,"),
        QStringLiteral("  :new$SW_PrWyk,"),
        QStringLiteral("  :new$SW_Logo,"),
        QStringLiteral("  :new$SW_HTML,"),
        QStringLiteral("  :new$SW_Active,"),
        QStringLiteral("  :new$SW_Status,"),
        QStringLiteral("  :new$SW_Flaga,"),
        QStringLiteral("  :new$SW_TS,"),
        QStringLiteral("  :new$SW_NFZ,"),
        QStringLiteral("  :new$SW_Uwagi"),
        QStringLiteral(")"),
    };
    // The row is found by the identifier it had before the edit (:old$SW_Id), so a row whose SW_Id
    // was changed is still updated in place.
    SwUSQL->modifySql = {
        QStringLiteral("update m_swiadczeniodawca set"),
        QStringLiteral("  SW_Id=:new$SW_Id,"),
        QStringLiteral("  SW_NazwaSkrocona=:new$SW_NazwaSkrocona,"),
        QStringLiteral("  SW_REGON=:new$SW_REGON,"),
        QStringLiteral("  SW_Lekarz=:new$SW_Lekarz,"),
        QStringLiteral("  SW_PrWyk=:new$SW_PrWyk,"),
        QStringLiteral("  SW_Logo=:new$SW_Logo,"),
        QStringLiteral("  SW_HTML=:new$SW_HTML,"),
        QStringLiteral("  SW_Active=:new$SW_Active,"),
        QStringLiteral("  SW_Status=:new$SW_Status,"),
        QStringLiteral("  SW_Flaga=:new$SW_Flaga,"),
        QStringLiteral("  SW_TS=:new$SW_TS,"),
        QStringLiteral("  SW_NFZ=:new$SW_NFZ,"),
        QStringLiteral("  SW_Uwagi=:new$SW_Uwagi"),
        QStringLiteral("where"),
        QStringLiteral("  SW_Id=:old$SW_Id"),
    };
    SwUSQL->deleteSql = {QStringLiteral("delete from m_swiadczeniodawca where SW_Id=:old$SW_Id")};

    SwCDS = &components->swCDS;
    SwCDS->setSourceQuery(QSw);
    SwCDS->setUpdateObject(SwUSQL);
    SwCDS->beforeOpen = [this](dataset::DataSet &ds) { SwCDSBeforeOpen(ds); };
    SwCDS->afterOpen = [this](dataset::DataSet &ds) { SwCDSAfterOpen(ds); };
    SwCDS->beforePost = [this](dataset::DataSet &ds) { SwCDSBeforePost(ds); };
    SwCDS->afterScroll = [this](dataset::DataSet &ds) { SwCDSAfterScroll(ds); };
    SwCDS->onNewRecord = [this](dataset::DataSet &ds) { SwCDSNewRecord(ds); };
    SWDS = new dataset::DataSource(SwCDS, this);

    QRec = new sql::Query(nxDatabase, this);
    // The numbers of one provider. Numer is the first 20 characters of REC_Numer, and rows sort by
    // REC_Sort and then by that prefix.
    QRec->setSql({
        QStringLiteral("select"),
        QStringLiteral("  SW_Id,"),
        QStringLiteral("  REC_Id,"),
        QStringLiteral("  REC_SW_Id,"),
        QStringLiteral("  REC_Numer,"),
        QStringLiteral("  REC_Closed,"),
        QStringLiteral("  REC_Sort,"),
        QStringLiteral("  substring(REC_Numer from 1 for 20) as Numer"),
        QStringLiteral("from"),
        QStringLiteral("  m_recepty"),
        QStringLiteral("  join m_swiadczeniodawca on (REC_SW_Id=SW_Id)"),
        QStringLiteral("where"),
        QStringLiteral("  REC_SW_Id=:SW_Id"),
        QStringLiteral("and"),
        QStringLiteral("  REC_Closed in (:Tak,:Nie)"),
        QStringLiteral("order by"),
        QStringLiteral("  REC_Sort, Numer"),
    });
    // Both false give "REC_Closed in (false,false)", which lists only unused numbers.
    // RecCDSBeforeOpen sets Tak to true when printed numbers are wanted, which gives (true,false)
    // and so every number.
    QRec->paramByName(QStringLiteral("Tak")).setAsBoolean(false);
    QRec->paramByName(QStringLiteral("Nie")).setAsBoolean(false);

    RecUSQL = &components->recUSQL;
    RecUSQL->insertSql = {
        QStringLiteral("insert into m_recepty"),
        QStringLiteral("("),
        QStringLiteral("  REC_Id,"),
        QStringLiteral("  REC_SW_Id,"),
        QStringLiteral("  REC_Numer,"),
        QStringLiteral("  REC_Closed,"),
        QStringLiteral("  REC_Sort"),
        QStringLiteral(")"),
        QStringLiteral("values"),
        QStringLiteral("("),
        QStringLiteral("  :new$REC_Id,"),
        QStringLiteral("  :new$REC_SW_Id,"),
        QStringLiteral("  :new$REC_Numer,"),
        QStringLiteral("  :new$REC_Closed,"),
        QStringLiteral("  :new$REC_Sort"),
        QStringLiteral(")"),
    };
    RecUSQL->modifySql = {
        QStringLiteral("update m_recepty set"),
        QStringLiteral("  REC_Id=:new$REC_Id,"),
        QStringLiteral("  REC_SW_Id=:new$REC_SW_Id,"),
        QStringLiteral("  REC_Numer=:new$REC_Numer,"),
        QStringLiteral("  REC_Closed=:new$REC_Closed,"),
        QStringLiteral("  REC_Sort=:new$REC_Sort"),
        QStringLiteral("where"),
        QStringLiteral("  REC_Id=:old$REC_Id"),
    };
    RecUSQL->deleteSql = {QStringLiteral("delete from m_recepty where REC_Id=:old$REC_Id")};

    RecCDS = &components->recCDS;
    RecCDS->setSourceQuery(QRec);
    RecCDS->setUpdateObject(RecUSQL);
    RecCDS->beforeOpen = [this](dataset::DataSet &ds) { RecCDSBeforeOpen(ds); };
    RecCDS->afterOpen = [this](dataset::DataSet &ds) { RecCDSAfterOpen(ds); };
    RecDS = new dataset::DataSource(RecCDS, this);

    VT = &components->vt;
    VTDS = new dataset::DataSource(VT, this);
}

// A missing main window counts as the tick being off. Tick off: Nie=true, so only active providers
// are listed. Tick on: Nie=false, so every provider is listed.
void TDM::SwCDSBeforeOpen(dataset::DataSet &)
{
    const bool showHidden = MainWindow && MainWindow->ShowHiddenProvidersTicked();
    QSw->paramByName(QStringLiteral("Nie")).setAsBoolean(!showHidden);
}

// Keeps RecCDS on the provider of the current SwCDS row, so each move in the provider list reloads
// that provider's numbers.
void TDM::SwCDSAfterScroll(dataset::DataSet &DataSet)
{
    // Closing first makes the open below run the query again with the new parameter.
    RecCDS->close();
    // The identifier of the current provider; 0 (no provider has it) when the list is empty.
    QRec->paramByName(QStringLiteral("SW_Id")).setAsInteger(DataSet.fieldByName(QStringLiteral("SW_Id")).asInteger());
    RecCDS->open();
}

// Loads the numbers for the row the open lands on, then shows the count. For example, 5 providers
// give "Św.: 5"; an empty list clears the panel instead of showing 0.
void TDM::SwCDSAfterOpen(dataset::DataSet &DataSet)
{
    SwCDSAfterScroll(DataSet);
    if (MainWindow) {
        MainWindow->SetStatusPanelText(MainWindowLink::ProvidersPanel, DataSet.recordCount() > 0
                                              ? QStringLiteral("Św.: ") + QString::number(DataSet.recordCount())
                                              : QString());
        MainWindow->UpdateStatusBar();
    }
}

// New providers start active, so the default filter, which hides inactive ones, still lists them.
void TDM::SwCDSNewRecord(dataset::DataSet &DataSet)
{
    DataSet.fieldByName(QStringLiteral("SW_Active")).setAsBoolean(true);
}

// Only inserts take an identifier: the largest stored SW_Id plus 1, so a stored 41 gives 42.
void TDM::SwCDSBeforePost(dataset::DataSet &DataSet)
{
    // A changed provider keeps its identifier; a new one gets the next free one.
    if (DataSet.state() == dataset::State::Insert)
        DataSet.fieldByName(QStringLiteral("SW_Id"))
            .setAsInteger(GetColumnBound(QStringLiteral("m_swiadczeniodawca"), QStringLiteral("SW_Id")));
}

// Nie stays false from creation. Tick on gives (true,false), listing every number; tick off or no
// main window gives (false,false), listing only unused numbers.
void TDM::RecCDSBeforeOpen(dataset::DataSet &)
{
    const bool showPrinted = MainWindow && MainWindow->ShowPrintedPrescriptionsTicked();
    QRec->paramByName(QStringLiteral("Tak")).setAsBoolean(showPrinted);
}

// Same panel rule as for providers: 12 numbers give "Rec.: 12", and none clears the panel.
void TDM::RecCDSAfterOpen(dataset::DataSet &DataSet)
{
    if (!MainWindow)
        return;
    MainWindow->SetStatusPanelText(MainWindowLink::PrescriptionsPanel, DataSet.recordCount() > 0
                                          ? QStringLiteral("Rec.: ") + QString::number(DataSet.recordCount())
                                          : QString());
    MainWindow->UpdateStatusBar();
}

// TableName and ColumnName become part of the statement text, not parameters.
int TDM::GetColumnBound(const QString &TableName, const QString &ColumnName)
{
    sql::Query q(nxDatabase);
    q.sql() << QStringLiteral("select") << QStringLiteral("Max(") + ColumnName + QStringLiteral(") as Wartosc")
            << QStringLiteral("from ") + TableName;
    q.open();
    // The value is 64-bit so that adding 1 cannot overflow. The default 1 stays for a NULL maximum
    // (an empty table) and for a maximum below 1, such as -3.
    qint64 result = 1;
    if (!q.eof()) {
        const sql::Field &f = q.fieldByName(QStringLiteral("Wartosc"));
        if (!f.isNull() && f.asLargeInt() >= 1)
            result = f.asLargeInt() + 1;
    }
    q.close();
    // A maximum of 2147483647 gives 2147483648 here, which does not fit an int, so the call raises
    // core::Error instead of returning.
    if (result > INT_MAX)
        throw core::Error(QStringLiteral("Brak wolnego identyfikatora w kolumnie %1 tabeli %2").arg(ColumnName, TableName));
    return static_cast<int>(result);
}

// Closes every number of provider Id in one statement, whatever the list filter shows.
void TDM::CloseProviderPrescriptions(int Id)
{
    sql::Query q(nxDatabase);
    q.sql() << QStringLiteral("update m_recepty set REC_Closed=true where REC_SW_Id=:Id");
    q.paramByName(QStringLiteral("Id")).setAsInteger(Id);
    q.execSQL();
    // The reload keeps RecCDS's current SW_Id parameter. With the printed tick off, the numbers
    // just closed drop out of the list.
    RecCDS->close();
    RecCDS->open();
}

// Both codes read the current SwCDS row, so they follow the provider list's position.
QString TDM::GetRegonCode()
{
    return idcodes::RegonCode(SwCDS->fieldByName(QStringLiteral("SW_REGON")).asString());
}

QString TDM::GetPwzCode()
{
    return idcodes::PwzCode(SwCDS->fieldByName(QStringLiteral("SW_PrWyk")).asString());
}
