/*
 * Builds the data module and holds its prescription-number rules. The constructor creates the
 * engine, the sessions, the databases and the schema query first, because the dataset queries made
 * next are bound to nxDatabase. It then creates the one-shot update timer and the update component
 * that the timer's handler uses. Nothing is opened or started here. The number rules check a
 * number's format through numbers:: first, and only a well-formed number is looked up in the
 * database.
 */
#include "data/DMUnit.h"

#include "data/PrescriptionNumbers.h"
#include "data/Schema.h"
#include "sql/Database.h"
#include "sql/Engine.h"
#include "sql/Query.h"
#include "sql/Session.h"

#include <QCoreApplication>
#include <QTimer>

TDM *DM = nullptr;

TDM::TDM(QObject *parent)
    : QObject(parent)
{
    // Only the first instance becomes DM; a later instance leaves it alone, and only the instance
    // stored in DM clears it on destruction.
    if (!DM)
        DM = this;

    // --- database ---
    nxServerEngine = new sql::Engine(schema::DatabaseFileName, this);
    nxSession = new sql::Session(nxServerEngine, this);
    CSession = new sql::Session(nxServerEngine, this);
    nxDatabase = new sql::Database(nxSession, this);
    CDatabase = new sql::Database(CSession, this);
    QInit = new sql::Query(nxDatabase, this);
    QInit->setSql(schema::InitScript());

    // --- datasets ---
    CreateDatasets();

    // --- update check ---
    AutoWebUpdateTimer = new QTimer(this);
    AutoWebUpdateTimer->setInterval(3000);
    AutoWebUpdateTimer->setSingleShot(true);
    connect(AutoWebUpdateTimer, &QTimer::timeout, this, [this] { AutoWebUpdateTimerTimer(AutoWebUpdateTimer); });
    CreateWebUpdate();
}

TDM::~TDM()
{
    if (DM == this)
        DM = nullptr;
}

QString TDM::GetAppDir() const
{
    // For example, a folder "/tmp/x" gives "/tmp/x/". An empty override falls back to the
    // program's own folder.
    QString dir = appDirOverride_.isEmpty() ? QCoreApplication::applicationDirPath() : appDirOverride_;
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

void TDM::SetAppDirForTesting(const QString &folder)
{
    appDirOverride_ = folder;
}

int TDM::ComputeCheckDigit(const QString &text) const
{
    return numbers::ComputeCheckDigit(text);
}

bool TDM::ValidatePrescriptionNumber(const QString &number, QString &message)
{
    // Cleared first, so a true result always leaves the message empty.
    message.clear();
    const QString broken = numbers::CheckNumberFormat(number);
    if (!broken.isEmpty()) {
        message = broken;
        return false;
    }
    if (PrescriptionNumberExists(number)) {
        message = numbers::MsgStored;
        return false;
    }
    return true;
}

bool TDM::PrescriptionNumberExists(const QString &number)
{
    const QString stem = numbers::StoredNumberStem(number);
    // A number that yields no stem counts as not stored, and no query runs.
    if (stem.isEmpty())
        return false;
    // Served by the index on the stored numbers' trimmed tails (schema::StoredNumberIndex).
    sql::Query q(nxDatabase);
    q.sql() << schema::StoredNumberQuery;
    q.paramByName(QStringLiteral("Numer")).setAsString(stem);
    q.open();
    const bool found = !q.eof();
    q.close();
    return found;
}

qint64 TDM::CountNumbersInRange(const QString &first, const QString &last)
{
    QString message;
    if (!ValidatePrescriptionNumber(first, message))
        return -1;
    if (!ValidatePrescriptionNumber(last, message))
        return -1;
    return numbers::CountNumbersBetween(first, last);
}
