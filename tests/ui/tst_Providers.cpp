// The provider side of the main window: new and modified providers through the editor,
// the enabled state passed on to "Recepty" and "Wydruk", hiding and restoring, the
// show-hidden tick, the incremental search and the list's find dialog.
#include "MainFormFixture.h"

#include "data/SettingNames.h"
#include "dataset/CachedDataSet.h"
#include "dataset/qt/DBButton.h"
#include "dataset/qt/DBEdits.h"
#include "dataset/qt/DBGrid.h"
#include "dataset/qt/DBNavigator.h"
#include "ui/SwiadczenodawcaFormUnit.h"
#include "widgets/FindDialog.h"
#include "widgets/GlowButton.h"
#include "widgets/OptionMenu.h"
#include "widgets/ToolbarGroup.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Types text key by key (Polish letters included).
inline void typeText(QWidget *w, const QString &text)
{
    for (QChar ch : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

const QString kGabinet = QStringLiteral("Gabinet Świętokrzyski - dr Ćwik");          // id 2, six numbers
const QString kNzoz = QStringLiteral("NZOZ Źródło - lek. Michał Łoś");               // id 3
const QString kPrzychodnia = QStringLiteral("Przychodnia Łąkowa - lek. Żaneta Gęsiarz"); // id 1

QString currentName(TDM *dm)
{
    return dm->SwCDS->isEmpty() ? QString() : dm->SwCDS->fieldByName(QStringLiteral("SW_NazwaSkrocona")).asString();
}

int currentId(TDM *dm)
{
    return dm->SwCDS->fieldByName(QStringLiteral("SW_Id")).asInteger();
}

QStringList listedNames(TDM *dm)
{
    QStringList out;
    for (int r = 0; r < dm->SwCDS->recordCount(); ++r)
        out << dm->SwCDS->valueAt(r, dm->SwCDS->fieldByName(QStringLiteral("SW_NazwaSkrocona")).index()).toString();
    return out;
}

// Runs `act` on the provider editor once it is shown modally.
void whenEditorShows(std::function<void(TSwiadczeniodawcaForm &)> act)
{
    QTimer::singleShot(0, [act] {
        QVERIFY(SwiadczeniodawcaForm);
        QVERIFY(SwiadczeniodawcaForm->isVisible());
        act(*SwiadczeniodawcaForm);
    });
}

struct ProviderFixture : MainFormFixture {
    ProviderFixture()
    {
        start();
        insertSampleData();
        dm->SwCDS->close();
        dm->SwCDS->open();
    }
    void answer(int reply)
    {
        ui::setMessageBoxAnswerer([this, reply](const QString &text, const QString &caption, ui::Buttons) {
            messages.append({text, caption});
            return reply;
        });
    }
};

} // namespace

class TestProviders : public QObject {
    Q_OBJECT
private slots:
    void emptyListDisablesPrescriptionSide()
    {
        MainFormFixture fx;
        fx.start();
        QVERIFY(fx.dm->SwCDS->active());
        QVERIFY(fx.form->NewSWButton->isEnabled());
        QVERIFY(!fx.form->ModifySwButton->isEnabled());
        QVERIFY(!fx.form->ReceptyATB->isEnabled());
        QVERIFY(!fx.form->ShowButton->isEnabled());
        fx.form->SwPMPopup();
        QCOMPARE(fx.form->Usunswiadczeniodawce1->text(),
                 QStringLiteral("Ukryj/odzyskaj dane świadczeniodawcy\\npozwala na ukrycie/odzyskanie danych "
                                "dotyczących świadczeniodawcy na wykazie"));
        QVERIFY(!fx.form->Usunswiadczeniodawce1->isEnabled());
        QVERIFY(fx.form->Pokazujusunietych1->isEnabled());
    }

    // A new provider: the list is reopened on it, it gets the next identifier after every
    // stored one (hidden included), its numbers are an empty list, and while the editor is
    // open the prescription side is disabled.
    void newProviderConfirmed()
    {
        ProviderFixture fx;
        QVERIFY(fx.form->ReceptyATB->isEnabled());
        fx.exec(QStringLiteral("insert into m_swiadczeniodawca (SW_Id, SW_NazwaSkrocona, SW_Active) values (7, 'Ukryty', false)"));
        bool disabledMeanwhile = false;
        whenEditorShows([&](TSwiadczeniodawcaForm &d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Nowy świadczeniodawca"));
            QVERIFY(d.SwiadczeniodawcaEdit->text().isEmpty());
            QVERIFY(d.DomysqlnyNFZEdit->currentText().isEmpty());
            disabledMeanwhile = !fx.form->ReceptyATB->isEnabled() && !fx.form->ShowButton->isEnabled()
                && !fx.form->NewSWButton->isEnabled() && !fx.form->ModifySwButton->isEnabled();
            d.SwiadczeniodawcaEdit->setFocus();
            typeText(d.SwiadczeniodawcaEdit, QStringLiteral("Mała praktyka"));
            d.OkButton->click();
        });
        fx.form->NewSWButton->click();
        QVERIFY(disabledMeanwhile);
        QVERIFY(!SwiadczeniodawcaForm); // freed
        QCOMPARE(currentName(fx.dm.get()), QStringLiteral("Mała praktyka"));
        QCOMPARE(currentId(fx.dm.get()), 8);
        QCOMPARE(fx.dm->SwCDS->state(), dataset::State::Browse);
        QVERIFY(fx.dm->SwCDS->fieldByName(QStringLiteral("SW_Active")).asBoolean());
        QVERIFY(fx.dm->SwCDS->fieldByName(QStringLiteral("SW_NFZ")).isNull());
        QCOMPARE(fx.dm->RecCDS->recordCount(), 0);
        QCOMPARE(fx.form->SwGrid->currentIndex().row(), fx.dm->SwCDS->recNo());
        QVERIFY(fx.form->ReceptyATB->isEnabled());
    }

    // "Anuluj": no row, no identifier used, the list is not reopened (the current row stays).
    void newProviderDismissed()
    {
        ProviderFixture fx;
        fx.dm->SwCDS->last();
        whenEditorShows([](TSwiadczeniodawcaForm &d) {
            typeText(d.SwiadczeniodawcaEdit, QStringLiteral("Nie zapisany"));
            d.CancelButton->click();
        });
        fx.form->NewSWButton->click();
        QCOMPARE(listedNames(fx.dm.get()), (QStringList{kGabinet, kNzoz, kPrzychodnia}));
        QCOMPARE(currentName(fx.dm.get()), kPrzychodnia);
        QCOMPARE(fx.dm->GetColumnBound(QStringLiteral("m_swiadczeniodawca"), QStringLiteral("SW_Id")), 4);
    }

    // A renamed provider stays current at its new alphabetical place.
    void modifiedProviderFollowed()
    {
        ProviderFixture fx;
        QCOMPARE(currentName(fx.dm.get()), kGabinet);
        whenEditorShows([](TSwiadczeniodawcaForm &d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Modyfikowaie danych świadczeniodawcy"));
            QCOMPARE(d.SwiadczeniodawcaEdit->text(), kGabinet);
            d.SwiadczeniodawcaEdit->selectAll();
            typeText(d.SwiadczeniodawcaEdit, QStringLiteral("Żółty gabinet"));
            d.OkButton->click();
        });
        fx.form->ModifySwButton->click();
        QCOMPARE(currentId(fx.dm.get()), 2);
        QCOMPARE(currentName(fx.dm.get()), QStringLiteral("Żółty gabinet"));
        QCOMPARE(fx.dm->SwCDS->recNo(), 2);
        QCOMPARE(fx.dm->RecCDS->recordCount(), 6);
    }

    // Hidden providers not shown: the hidden one disappears and the first becomes current;
    // hiding every provider leaves both lists empty. Cancel in the question changes nothing.
    void hideWhileHiddenNotShown()
    {
        ProviderFixture fx;
        fx.answer(ui::kCancel);
        fx.form->Usunswiadczeniodawce1->trigger();
        QCOMPARE(fx.messages.size(), 1);
        QCOMPARE(fx.messages.last().text, QStringLiteral("Czy ukryć dane %1?").arg(kGabinet));
        QCOMPARE(fx.messages.last().caption, QStringLiteral("Potwierdzenie"));
        QCOMPARE(listedNames(fx.dm.get()).size(), 3);
        QVERIFY(fx.dm->SwCDS->fieldByName(QStringLiteral("SW_Active")).asBoolean());

        fx.answer(ui::kOk);
        fx.dm->SwCDS->locate(QStringLiteral("SW_Id"), 3);
        fx.form->Usunswiadczeniodawce1->trigger();
        QCOMPARE(listedNames(fx.dm.get()), (QStringList{kGabinet, kPrzychodnia}));
        QCOMPARE(currentName(fx.dm.get()), kGabinet);
        QCOMPARE(fx.dm->RecCDS->recordCount(), 6);

        fx.form->Usunswiadczeniodawce1->trigger();
        fx.form->Usunswiadczeniodawce1->trigger();
        QVERIFY(fx.dm->SwCDS->isEmpty());
        QCOMPARE(fx.dm->RecCDS->recordCount(), 0);
        QVERIFY(!fx.form->ModifySwButton->isEnabled());
        QVERIFY(!fx.form->ReceptyATB->isEnabled());
    }

    // With hidden providers shown, a hidden provider stays listed and current, the menu
    // offers to restore it, and restoring asks nothing. The tick is stored at once.
    void hideAndRestoreWhileShown()
    {
        ProviderFixture fx;
        fx.dm->SwCDS->last();
        fx.form->Pokazujusunietych1->trigger(); // ticks, then runs the handler
        QVERIFY(fx.form->Pokazujusunietych1->isChecked());
        QVERIFY(fx.dm->ReadBoolSetting(settings::WyswietlajDelSw, false));
        QCOMPARE(currentName(fx.dm.get()), kGabinet); // first row after the reopen

        fx.dm->SwCDS->locate(QStringLiteral("SW_Id"), 3);
        fx.form->SwPMPopup();
        QCOMPARE(fx.form->Usunswiadczeniodawce1->text(),
                 QStringLiteral("Ukryj dane świadczeniodawcy\\npozwala na ukrycie danych dotyczących świadczeniodawcy"));
        fx.form->Usunswiadczeniodawce1->trigger();
        QCOMPARE(currentId(fx.dm.get()), 3);
        QVERIFY(!fx.dm->SwCDS->fieldByName(QStringLiteral("SW_Active")).asBoolean());
        QCOMPARE(listedNames(fx.dm.get()).size(), 3);
        fx.form->SwPMPopup();
        QCOMPARE(fx.form->Usunswiadczeniodawce1->text(),
                 QStringLiteral("Odzyskaj dane świadczeniodawcy\\npozwala na odzyskanie danych dotyczących świadczeniodawcy"));
        QVERIFY(fx.form->Usunswiadczeniodawce1->isEnabled());

        const int asked = fx.messages.size();
        fx.form->Usunswiadczeniodawce1->trigger();
        QCOMPARE(fx.messages.size(), asked);
        QVERIFY(fx.dm->SwCDS->fieldByName(QStringLiteral("SW_Active")).asBoolean());

        // Untick with a hidden provider: it leaves the list, the first row is current.
        fx.form->Usunswiadczeniodawce1->trigger(); // hide again (answered OK)
        fx.form->Pokazujusunietych1->trigger();
        QVERIFY(!fx.dm->ReadBoolSetting(settings::WyswietlajDelSw, true));
        QCOMPARE(listedNames(fx.dm.get()), (QStringList{kGabinet, kPrzychodnia}));
        QCOMPARE(currentName(fx.dm.get()), kGabinet);
    }

    void incrementalSearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("id"); // current provider afterwards
        QTest::addColumn<bool>("red");
        QTest::newRow("letters in another case, blanks around") << "  nzo  " << 3 << false;
        QTest::newRow("polish letters folded") << "GABINET ŚWIĘ" << 2 << false;
        QTest::newRow("blanks only") << "   " << 1 << false;
        QTest::newRow("begins no name") << "xyz" << 1 << true;
        QTest::newRow("inside a name, not at its start") << "Łąkowa" << 1 << true;
    }
    void incrementalSearch()
    {
        QFETCH(QString, typed);
        QFETCH(int, id);
        QFETCH(bool, red);
        ProviderFixture fx;
        fx.dm->SwCDS->locate(QStringLiteral("SW_Id"), 1);
        fx.form->FindSwEdit->setText(typed);
        QCOMPARE(currentId(fx.dm.get()), id);
        QCOMPARE(fx.form->FindSwEditColor() == QColor(255, 0, 0), red);
    }

    // Each keystroke searches from the top; leaving the edit empties it and restores the
    // window colour, and the provider found last stays current.
    void searchAsTypedThenLeave()
    {
        ProviderFixture fx;
        fx.form->activateWindow();
        fx.form->FindSwEdit->setFocus();
        typeText(fx.form->FindSwEdit, QStringLiteral("p"));
        QCOMPARE(currentId(fx.dm.get()), 1);
        fx.dm->SwCDS->first();
        typeText(fx.form->FindSwEdit, QStringLiteral("r"));
        QCOMPARE(currentId(fx.dm.get()), 1);
        typeText(fx.form->FindSwEdit, QStringLiteral("q"));
        QCOMPARE(fx.form->FindSwEditColor(), QColor(255, 0, 0));
        QCOMPARE(currentId(fx.dm.get()), 1);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(fx.form->FindSwEdit, &out);
        QVERIFY(fx.form->FindSwEdit->text().isEmpty());
        QVERIFY(fx.form->FindSwEditColor() != QColor(255, 0, 0));
        QCOMPARE(currentId(fx.dm.get()), 1);
    }

    // The navigator's search opens the grid's find dialog beside the window; a found cell
    // moves the provider list.
    void findDialog()
    {
        ProviderFixture fx;
        fx.form->SwNavigator->click(dataset::DBNavigator::Search);
        widgets::FindDialog *d = fx.form->SwAGFD;
        QVERIFY(d->isVisible());
        QVERIFY(!d->isModal());
        QCOMPARE(d->windowTitle(), QStringLiteral("Znajdź ciąg znaków"));
        QCOMPARE(d->width(), 500);
        QCOMPARE(d->okButton()->text(), QStringLiteral("Ok"));
        QCOMPARE(d->texts().dirBackwardColumns, QStringLiteral("Wstecz(od prawe do lewej)"));
        d->textEdit()->setText(QStringLiteral("2345678"));
        d->okButton()->click();
        QCOMPARE(currentId(fx.dm.get()), 3);
        d->okButton()->click();
        QCOMPARE(fx.messages.last().text, QStringLiteral("Nie znaleziono kolejnych wystąpień ciągu znaków"));
        d->textEdit()->setText(QStringLiteral("nic takiego"));
        d->okButton()->click();
        QCOMPARE(fx.messages.last().text, QStringLiteral("Nie znaleziono ciągu znaków"));
    }
};

QTEST_MAIN(TestProviders)
#include "tst_Providers.moc"
