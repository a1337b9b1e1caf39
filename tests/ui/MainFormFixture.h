#pragma once
// The program as RunProgram builds it (main window first, then the data module), on a
// temporary program folder and a temporary settings folder, with message boxes answered
// and recorded instead of shown.
#include "data/DMUnit.h"
#include "TestEnv.h"
#include "sql/Database.h"
#include "sql/Query.h"
#include "ui/MainFormUnit.h"
#include "ui/MessageBox.h"
#include "webupdate/WebUpdate.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

struct ShownMessage {
    QString text;
    QString caption;
};

class MainFormFixture {
public:
    MainFormFixture()
    {
        ui::setMessageBoxAnswerer([this](const QString &text, const QString &caption, ui::Buttons) {
            messages.append({text, caption});
            return ui::kOk;
        });
    }
    ~MainFormFixture()
    {
        form.reset();
        dm.reset();
        ui::setMessageBoxAnswerer({});
    }

    QString folder() const { return dir.path(); }

    // Creates the window and the data module; the window is not shown yet.
    void create()
    {
        form = std::make_unique<TMainForm>();
        dm = std::make_unique<TDM>();
        dm->SetAppDirForTesting(dir.path());
        // The update check talks to this machine only.
        dm->MakerWebAddress = QStringLiteral("http://127.0.0.1:1");
        dm->WebUpdate->setUrl(QUrl(QStringLiteral("http://127.0.0.1:1/ftp/morvela.inf")));
    }
    // Creates and shows, and waits until the start-up has run.
    void start()
    {
        create();
        form->show();
        if (!QTest::qWaitFor([this] { return form->startupDone(); }, 10000))
            qWarning("the start-up did not run");
    }
    void exec(const QString &text)
    {
        sql::Query q(dm->nxDatabase);
        q.sql() << text;
        q.execSQL();
    }
    // A few providers and numbers, as a practice would have them.
    void insertSampleData()
    {
        exec(QStringLiteral("insert into m_swiadczeniodawca (SW_Id, SW_NazwaSkrocona, SW_Active, SW_REGON, SW_PrWyk) values "
                            "(1, 'Przychodnia Łąkowa - lek. Żaneta Gęsiarz', true, '012345675', '1234567')"));
        exec(QStringLiteral("insert into m_swiadczeniodawca (SW_Id, SW_NazwaSkrocona, SW_Active, SW_REGON, SW_PrWyk) values "
                            "(2, 'Gabinet Świętokrzyski - dr Ćwik', true, '260012346', '7654321')"));
        exec(QStringLiteral("insert into m_swiadczeniodawca (SW_Id, SW_NazwaSkrocona, SW_Active, SW_REGON, SW_PrWyk) values "
                            "(3, 'NZOZ Źródło - lek. Michał Łoś', true, '390123450', '2345678')"));
        for (int i = 0; i < 6; ++i)
            exec(QStringLiteral("insert into m_recepty (REC_Id, REC_SW_Id, REC_Numer, REC_Closed) values "
                                "(%1, 2, '0107000000000000%2%3', false)")
                     .arg(i + 1)
                     .arg(1000 + i, 4, 10, QLatin1Char('0'))
                     .arg(QStringLiteral("86")));
    }

    testenv::ScopedConfigHome home;
    QTemporaryDir dir;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TDM> dm;
    QList<ShownMessage> messages;
};
