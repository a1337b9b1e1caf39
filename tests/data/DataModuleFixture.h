#pragma once
// A data module whose program folder is a temporary folder, with the database opened
// by the start-up sequence; plus small helpers to run SQL on it.
#include "data/DMUnit.h"
#include "data/Schema.h"
#include "sql/Database.h"
#include "sql/Query.h"

#include <QTemporaryDir>
#include <QVariant>
#include <memory>

namespace testdata {

class DataModule {
public:
    // Opens the database in folder (a fresh temporary folder when empty).
    explicit DataModule(const QString &folder = QString())
    {
        if (folder.isEmpty())
            dir_ = std::make_unique<QTemporaryDir>();
        folder_ = folder.isEmpty() ? dir_->path() : folder;
        dm.SetAppDirForTesting(folder_);
        schema::OpenDatabase(dm, &dm);
    }

    const QString &folder() const { return folder_; }

    void exec(const QString &sqlText, const QVariantMap &params = {})
    {
        sql::Query q(dm.nxDatabase);
        q.sql() << sqlText;
        for (auto it = params.begin(); it != params.end(); ++it)
            q.paramByName(it.key()).setValue(it.value());
        q.execSQL();
    }

    QVariantList column(const QString &select, const QVariantMap &params = {})
    {
        sql::Query q(dm.nxDatabase);
        q.sql() << select;
        for (auto it = params.begin(); it != params.end(); ++it)
            q.paramByName(it.key()).setValue(it.value());
        QVariantList out;
        for (q.open(); !q.eof(); q.next())
            out << q.field(0).value();
        return out;
    }

    // The insert statement of the pool generation.
    void insertNumber(int id, const QString &number, int provider = 1)
    {
        exec(QStringLiteral("insert into m_recepty(REC_Id,REC_Numer,REC_SW_Id,REC_Closed)values(:Id,:Numer,:Swiadczeniodawca,false)"),
             {{"Id", id}, {"Numer", number}, {"Swiadczeniodawca", provider}});
    }

    TDM dm;

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;
};

} // namespace testdata
