#pragma once
// The main window started on sample data with a provider selected, and the pool editor
// over it; helpers to build valid numbers and to read back the stored rows.
#include "MainFormFixture.h"

#include "dataset/CachedDataSet.h"
#include "ui/NumberEdit.h"
#include "ui/PulaReceptFormUnit.h"
#include "widgets/GlowButton.h"

#include <QLabel>
#include <QProgressBar>

struct StoredRow {
    int id;
    QString number;
    int provider;
    bool closed;
    int sort;
    int blId;
};

class PoolFixture : public MainFormFixture {
public:
    // providerId: the provider selected in the main window's list.
    explicit PoolFixture(int providerId = 1)
    {
        start();
        insertSampleData();
        dm->SwCDS->close();
        dm->SwCDS->open();
        if (!dm->SwCDS->locate(QStringLiteral("SW_Id"), providerId))
            qWarning("no provider %d", providerId);
        dialog = std::make_unique<TPulaReceptForm>(form.get());
        dialog->show();
    }
    ~PoolFixture() { dialog.reset(); }

    // A valid number: 14 characters of prefix, the serial, the 21st digit and the check digit.
    QString number(const QString &prefix, int serial, const QString &digit21 = QStringLiteral("9")) const
    {
        const QString body = prefix + QStringLiteral("%1").arg(serial, 6, 10, QLatin1Char('0')) + digit21;
        return body + QString::number(dm->ComputeCheckDigit(body));
    }

    QList<StoredRow> rowsFrom(int firstId)
    {
        sql::Query q(dm->nxDatabase);
        q.sql() << QStringLiteral("select REC_Id, REC_Numer, REC_SW_Id, REC_Closed, REC_Sort, REC_BL_Id from m_recepty "
                                  "where REC_Id >= :Id order by REC_Id");
        q.paramByName(QStringLiteral("Id")).setAsInteger(firstId);
        QList<StoredRow> out;
        for (q.open(); !q.eof(); q.next())
            out.append({q.field(0).asInteger(), q.field(1).asString(), q.field(2).asInteger(), q.field(3).asBoolean(),
                        q.field(4).asInteger(), q.field(5).asInteger()});
        return out;
    }

    void setNumbers(const QString &first, const QString &last)
    {
        dialog->Recepta1Edit->setText(first);
        dialog->Recepta2Edit->setText(last);
    }

    std::unique_ptr<TPulaReceptForm> dialog;
};
