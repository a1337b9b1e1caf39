// The main window: its layout and texts, the start-up sequence on a first start, with a
// stored empty template name, with data, and with a provider table that cannot be read,
// and the default error report with its safety net.
#include "MainFormFixture.h"

#include "data/PoolXml.h"
#include "data/SettingNames.h"
#include "dataset/CachedDataSet.h"
#include "dataset/MemTable.h"
#include "dataset/qt/DBGrid.h"
#include "dataset/qt/DBNavigator.h"
#include "ui/Application.h"
#include "ui/ErrorReport.h"
#include "widgets/ApplicationMenu.h"
#include "widgets/CaptionPanel.h"
#include "widgets/FileNameEdit.h"
#include "widgets/GlowButton.h"
#include "widgets/OfficeStatusBar.h"
#include "widgets/OfficeStyle.h"
#include "widgets/OptionMenu.h"
#include "widgets/RoundButton.h"
#include "widgets/ToolbarGroup.h"
#include "widgets/ToolbarPager.h"
#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QLayout>
#include <QStyle>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// Header captions in column order, read from the grid's model, so a test compares them as one
// list.
QStringList headers(dataset::DBGrid *grid)
{
    QStringList out;
    for (int i = 0; i < grid->model()->columnCount(); ++i)
        out << grid->model()->headerData(i, Qt::Horizontal).toString();
    return out;
}

// Column widths in pixels, from the horizontal header's section sizes, in the same order as
// headers.
QList<int> widths(dataset::DBGrid *grid)
{
    QList<int> out;
    for (int i = 0; i < grid->model()->columnCount(); ++i)
        out << grid->horizontalHeader()->sectionSize(i);
    return out;
}

// Tooltips of the navigator's buttons, taking the Button values 0 to ButtonCount - 1 in turn.
QStringList tooltips(dataset::DBNavigator *nav)
{
    QStringList out;
    for (int i = 0; i < dataset::DBNavigator::ButtonCount; ++i)
        out << nav->button(dataset::DBNavigator::Button(i))->toolTip();
    return out;
}

// Texts of a menu's actions, with '-' for each separator so the expected lists show where the
// separators stand.
QStringList captions(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// The six option ticks in a fixed order: show hidden providers, show printed numbers, then the
// four printing options in the order of the Drukowanie menu; the start-up defaults read {false,
// false, true, true, true, true}.
QList<bool> ticks(TMainForm *f)
{
    return {f->Pokazujusunietych1->isChecked(),
            f->Pokazujwydrukowanereceptynumoliwiawywietlanienawykazienumeryreceptktrezostayjuwydrukowane1->isChecked(),
            f->Drukujramkiwrecepcie1->isChecked(), f->Drukujlinierozdzielajce1->isChecked(),
            f->SkladajWBloczki->isChecked(), f->DrukujOkladke->isChecked()};
}

// A widget whose mouse handler fails. Like every handler of the program it runs its work
// under the guard, so the error ends there and never travels through Qt's event delivery.
class FailingWidget : public QWidget {
public:
    // Counts every press, including those whose work failed, so the test can show that a second
    // click still arrives.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        // The error ends in runGuarded, so the base handler below still runs for this press.
        ui::runGuarded([] { throw core::Error(QStringLiteral("Błąd w obsłudze kliknięcia")); });
        QWidget::mousePressEvent(event);
    }
};

// An object whose event handler fails outside any guard: only the application's last net
// (notify) stands between the error and the event loop.
class UnguardedObject : public QObject {
public:
    // The type is registered once, on the first call, and kept in a function-local static so every
    // call, and the test that sends it, use the same number.
    static QEvent::Type type()
    {
        static const auto t = QEvent::Type(QEvent::registerEventType());
        return t;
    }

protected:
    // Only the registered type throws; any other event goes on to QObject::event unchanged.
    bool event(QEvent *e) override
    {
        if (e->type() == type())
            throw core::Error(QStringLiteral("Błąd poza strażnikiem"));
        return QObject::event(e);
    }
};

} // namespace

class TestMainForm : public QObject {
    Q_OBJECT
private slots:
    void layoutAndTexts()
    {
        MainFormFixture fx;
        // create builds the window without starting it, so these checks see the layout and texts
        // before anything is loaded or shown.
        fx.create();
        TMainForm *f = fx.form.get();
        QVERIFY(f->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(f->windowTitle(), QStringLiteral("Morvela - program do drukowania seryjnego recept"));
        QCOMPARE(f->size(), QSize(871, 599));
        QCOMPARE(f->ATBP->caption(), QStringLiteral("Morvela - seryjne drukowanie recept"));
        QCOMPARE(f->ATBP->height(), 149);
        QCOMPARE(f->MenuButton->text(), QStringLiteral("Menu"));
        QCOMPARE(f->MenuButton->size(), QSize(45, 45));
        QCOMPARE(captions(f->AdvPreviewMenu), (QStringList{QStringLiteral("Konfiguracja"), QStringLiteral("-"), QStringLiteral("Zakończ")}));
        QCOMPARE(f->ATBP->pageCount(), 1);
        QCOMPARE(f->ATBP->pageCaption(0), QStringLiteral("Zarządzanie"));

        // template edit
        QCOMPARE(f->SzablonEdit->width(), 350);
        QCOMPARE(f->SzablonEdit->text(), QStringLiteral("recepta02.fr3"));
        QCOMPARE(f->SzablonEdit->emptyText(), QStringLiteral("domyślny szablon: recepta02.fr3"));
        QCOMPARE(f->SzablonEdit->button()->toolTip(), QStringLiteral("Wybierz szablon"));
        QCOMPARE(f->SzablonEdit->dialogTitle(), QStringLiteral("Wskaż plik szablonu wydruku recepty"));
        QCOMPARE(f->SzablonEdit->filter(), QStringLiteral("Szablony wydruku [*.fr3]|*.fr3"));
        QCOMPARE(f->SzablonEdit->defaultExt(), QStringLiteral("fr3"));

        // groups, left to right, with their buttons and option menus
        struct Group { widgets::ToolbarGroup *group; QString caption; QMenu *menu; QList<widgets::GlowButton *> buttons; QStringList texts; };
        const QList<Group> groups = {
            {f->SwiadczeniodawcyATB, QStringLiteral("Świadczeniodawcy"), f->SwPM, {f->NewSWButton, f->ModifySwButton},
             {QStringLiteral("Nowy"), QStringLiteral("Modyfikuj")}},
            {f->ReceptyATB, QStringLiteral("Recepty"), f->ReceptyPM, {f->AddRecButton, f->ModifyRecButton},
             {QStringLiteral("Nowa pula"), QStringLiteral("Modyfikuj")}},
            {f->DrukowanieATB, QStringLiteral("Drukowanie"), f->DrukowaniePM, {f->ShowButton, f->DesignButton, f->PDFButton},
             {QStringLiteral("Wydruk"), QStringLiteral("Modyfikuj"), QStringLiteral("Eksport do pdf")}},
        };
        // Each group's index in the toolbar page's layout must be above the previous one, so the
        // groups stand in the order listed; starting at -1 lets the first group sit at index 0.
        int lastX = -1;
        for (const Group &g : groups) {
            QCOMPARE(g.group->caption(), g.caption);
            QCOMPARE(g.group->optionMenu(), g.menu);
            QCOMPARE(g.group->parentWidget(), f->ATBP1);
            const int at = f->ATBP1->layout()->indexOf(g.group);
            QVERIFY(at > lastX);
            lastX = at;
            for (int i = 0; i < g.buttons.size(); ++i) {
                QCOMPARE(g.buttons.at(i)->text(), g.texts.at(i));
                QCOMPARE(g.buttons.at(i)->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
                QVERIFY(!g.buttons.at(i)->icon().isNull());
            }
        }

        // option menus: captions as stored, ticks as laid out
        QCOMPARE(captions(f->SwPM), (QStringList{
            QStringLiteral("Ukryj/odzyskaj dane świadczeniodawcy\\npozwala na ukrycie/odzyskanie danych dotyczących świadczeniodawcy na wykazie"),
            QStringLiteral("-"),
            QStringLiteral("Pokazuj ukrytych\\n pokazuj usuniętych świadczeniodawców na wykazie")}));
        // Of the provider options only the show-hidden one can be ticked; hiding or restoring is a
        // command.
        QVERIFY(!f->Usunswiadczeniodawce1->isCheckable());
        QVERIFY(f->Pokazujusunietych1->isCheckable());
        QCOMPARE(captions(f->ReceptyPM), (QStringList{QStringLiteral(
            "Pokazuj wydrukowane recepty\\numożliwia wyświetlanie na wykazie numery recept, które zostały już wydrukowane")}));
        QCOMPARE(captions(f->DrukowaniePM), (QStringList{
            QStringLiteral("Drukuj ramki w recepcie\\npozwala określić, czy drukowane będą ramki recepty"),
            QStringLiteral("Drukuj linie rozdzielające\\npozwala określić, czy pomiędzy receptami mają być drukowane\\nlinie ułatwiające przycięcie papieru"),
            QStringLiteral("Układaj recepty w stos\\ndostosowuje klejność wydruku recept tak, aby było możliwe składanie ich w bloczki recept"),
            QStringLiteral("Drukuj okładkę i pokwitowanie\\numozliwia wydrukowanie dodatkowej strony z okładką, motywem reklamowym i pokwitowaniem otrzymania bloczku")}));
        // Defaults: the two list options off, the four printing options on.
        QCOMPARE(ticks(f), (QList<bool>{false, false, true, true, true, true}));
        for (QAction *a : f->DrukowaniePM->actions())
            QVERIFY(a->isCheckable());

        // the two list panels
        QCOMPARE(f->AdvPanel1->caption(), QStringLiteral("Świadczeniodawcy/lekarze"));
        QCOMPARE(f->AdvPanel2->caption(), QStringLiteral("Recepty"));
        QCOMPARE(f->AdvPanel3->height(), 41);
        QCOMPARE(f->AdvPanel4->height(), 41);
        QCOMPARE(headers(f->SwGrid), (QStringList{QStringLiteral("Nazwa świadczeniodawcy, lekarza"), QStringLiteral("REGON"), QStringLiteral("Pr. wyk. zaw.")}));
        QCOMPARE(widths(f->SwGrid), (QList<int>{315, 80, 80}));
        QCOMPARE(headers(f->RecGrid), (QStringList{QStringLiteral("Numer recepty"), QStringLiteral("Wydrukowana")}));
        QCOMPARE(widths(f->RecGrid), (QList<int>{140, 80}));
        QCOMPARE(f->SwGrid->verticalHeader()->width(), 20);
        QCOMPARE(tooltips(f->SwNavigator), (QStringList{QStringLiteral("Pierwszy"), QStringLiteral("Poprzedni"), QStringLiteral("Następny"),
                                                         QStringLiteral("Ostatni"), QStringLiteral("Odśwież"), QStringLiteral("Znajdź"),
                                                         QStringLiteral("Zakładka"), QStringLiteral("Przejdź do zakładki")}));
        QCOMPARE(tooltips(f->RecNavigator), (QStringList{QStringLiteral("Pierwsza"), QStringLiteral("Poprzednia"), QStringLiteral("Następna"),
                                                          QStringLiteral("Ostatnia"), QStringLiteral("Odśwież"), QStringLiteral("Znajdź"),
                                                          QStringLiteral("Zakładka"), QStringLiteral("Przejdź dozakładki")}));
        QCOMPARE(f->AdvSplitter1->handleWidth(), 15);

        // status bar: six panels; panel 4 a picture with its hint; panel 5 the maker's link
        QCOMPARE(f->StatusBar->panelCount(), 6);
        QCOMPARE(f->StatusBar->panelImageIndex(4), 2);
        QCOMPARE(f->StatusBar->panelHintTitle(4), QStringLiteral("Nie można określić"));
        QCOMPARE(f->StatusBar->panelHintNote(4), QStringLiteral("Pozwala określić, czy są dostępne aktualizacje programu."));
        QCOMPARE(f->StatusBar->panelText(5), QStringLiteral("<a href=\"mmm\">http:\\\\www.morvela.pl</a>"));
        for (int i : {0, 1, 2, 3})
            QCOMPARE(f->StatusBar->panelText(i), QString());

        // nothing of the data module is used before the window shows
        QVERIFY(!fx.dm->nxDatabase->isOpen());
        // create alone makes no database file; the first-start test below sees the file appear
        // once the window starts.
        QVERIFY(!QFile::exists(fx.folder() + QStringLiteral("/Morvela.nx1")));
    }

    void firstStartInAnEmptyFolder()
    {
        MainFormFixture fx;
        // start shows the window and runs the start-up; in an empty folder it creates the database
        // file and opens an empty provider list without any message.
        fx.start();
        TMainForm *f = fx.form.get();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QVERIFY(f->startupDone());
        QCOMPARE(fx.messages.size(), 0);
        QVERIFY(QFile::exists(fx.folder() + QStringLiteral("/Morvela.nx1")));
        QVERIFY(fx.dm->SwCDS->active());
        QCOMPARE(f->SwGrid->model()->rowCount(), 0);
        QCOMPARE(f->RecGrid->model()->rowCount(), 0);
        QCOMPARE(f->StatusBar->panelText(0), QStringLiteral("wer.: " MORVELA_TEST_VERSION));
        // The version text has four dotted parts, such as 1.2.3.4.
        QCOMPARE(QStringLiteral(MORVELA_TEST_VERSION).split(QLatin1Char('.')).size(), 4);
        QCOMPARE(f->StatusBar->panelText(2), QString());
        QCOMPARE(f->StatusBar->panelText(3), QString());
        QCOMPARE(ticks(f), (QList<bool>{false, false, true, true, true, true}));
        QCOMPARE(f->SzablonEdit->text(), QStringLiteral("recepta02.fr3"));
        // The template dialog opens in the program's folder.
        QCOMPARE(f->SzablonEdit->initialDir(), fx.dm->GetAppDir());
        QCOMPARE(fx.dm->MainWindow, static_cast<MainWindowLink *>(f));
        // one update check 3 seconds from now
        QVERIFY(fx.dm->AutoWebUpdateTimer->isActive());
        QVERIFY(fx.dm->AutoWebUpdateTimer->isSingleShot());
        QCOMPARE(fx.dm->AutoWebUpdateTimer->interval(), 3000);
        QCOMPARE(f->StatusBar->panelImageIndex(4), 2);
        // the range table: exactly its three fields, none required
        const std::vector<dataset::FieldDef> defs = {
            {QStringLiteral("Początkowy"), dataset::FieldType::String, 30, false},
            {QStringLiteral("Końcowy"), dataset::FieldType::String, 30, false},
            {QStringLiteral("Ilość"), dataset::FieldType::Integer, 0, false}};
        // The definitions compare as a whole: name, type, size (0 for the integer) and the
        // required flag, false for all three.
        QVERIFY(fx.dm->VT->fieldDefs().defs() == defs);
        fx.dm->VT->open();
        QCOMPARE(fx.dm->VT->fieldCount(), 3);
        QVERIFY(fx.dm->VT->findField(QStringLiteral("Ilość")));
        // the start-up runs once per window: showing it again reloads nothing
        fx.insertSampleData();
        f->hide();
        f->show();
        QTest::qWait(50);
        QCOMPARE(fx.messages.size(), 0);
        QCOMPARE(f->SwGrid->model()->rowCount(), 0);
    }

    void storedSettingsReachTheWindow()
    {
        MainFormFixture fx;
        {
            // A separate data module writes the settings before the fixture starts; it lives only
            // inside the braces, so it is gone before the window reads them.
            TDM writer;
            writer.WriteStringSetting(settings::SzablonWydruju, QString());
            writer.WriteBoolSetting(settings::WyswietlajDelSw, true);
            writer.WriteBoolSetting(settings::DrukujOkladke, false);
        }
        fx.start();
        TMainForm *f = fx.form.get();
        QCOMPARE(fx.messages.size(), 0);
        // A stored empty name stays empty rather than falling back to recepta02.fr3; the edit
        // shows the default only as its placeholder.
        QCOMPARE(f->SzablonEdit->text(), QString());
        QCOMPARE(f->SzablonEdit->lineEdit()->placeholderText(), QStringLiteral("domyślny szablon: recepta02.fr3"));
        // WyswietlajDelSw = true ticks the first option and DrukujOkladke = false clears the last;
        // the other four keep their defaults.
        QCOMPARE(ticks(f), (QList<bool>{true, false, true, true, true, false}));
    }

    void startWithProvidersAndNumbers()
    {
        MainFormFixture fx;
        fx.start();
        // The sample rows go in after the start, so the provider list is closed and opened again
        // to read them before the counts are checked.
        fx.insertSampleData();
        fx.dm->SwCDS->close();
        fx.dm->SwCDS->open();
        TMainForm *f = fx.form.get();
        QCOMPARE(f->SwGrid->model()->rowCount(), 3);
        QCOMPARE(f->StatusBar->panelText(2), QStringLiteral("Św.: 3"));
        // the first in Polish order is "Gabinet Świętokrzyski", with six numbers
        QCOMPARE(f->SwGrid->model()->index(0, 0).data().toString(), QStringLiteral("Gabinet Świętokrzyski - dr Ćwik"));
        QCOMPARE(f->RecGrid->model()->rowCount(), 6);
        QCOMPARE(f->StatusBar->panelText(3), QStringLiteral("Rec.: 6"));
        // Reloading with rows keeps the column widths set in the layout.
        QCOMPARE(widths(f->SwGrid), (QList<int>{315, 80, 80}));
        QCOMPARE(widths(f->RecGrid), (QList<int>{140, 80}));
    }

    void providerTableThatCannotBeReadStopsTheStartUp()
    {
        MainFormFixture fx;
        // A provider table without the columns the list reads.
        sqlite3 *db = nullptr;
        // The database file is made beforehand with plain SQLite, so the start finds an
        // m_swiadczeniodawca table holding only a column x.
        QCOMPARE(sqlite3_open((fx.folder() + QStringLiteral("/Morvela.nx1")).toUtf8().constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "create table m_swiadczeniodawca (x integer)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        fx.start();
        TMainForm *f = fx.form.get();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QCOMPARE(fx.messages.size(), 1);
        QCOMPARE(fx.messages.at(0).caption, QStringLiteral("Morvela - seryjne drukowanie recept"));
        QVERIFY(!fx.messages.at(0).text.isEmpty());
        QVERIFY(f->isVisible());
        // steps before the failing one ran, the ones after it did not
        QCOMPARE(f->StatusBar->panelText(0), QStringLiteral("wer.: " MORVELA_TEST_VERSION));
        // The provider list is the failing step: it stays closed, the update timer is never
        // started and the range table gets no field definitions, while the version panel, written
        // earlier, is filled.
        QVERIFY(!fx.dm->SwCDS->active());
        QCOMPARE(f->SwGrid->model()->rowCount(), 0);
        QVERIFY(!fx.dm->AutoWebUpdateTimer->isActive());
        QCOMPARE(fx.dm->VT->fieldDefs().count(), 0);
    }

    void folderThatCannotHoldTablesFailsAtTheProviderList()
    {
        // The program's folder cannot take the database file (here a folder of that name is
        // in the way, which stops even an administrator, for whom permissions do not).
        MainFormFixture fx;
        QVERIFY(QDir(fx.folder()).mkdir(QStringLiteral("Morvela.nx1")));
        {
            TDM writer;
            writer.WriteBoolSetting(settings::WyswietlajDelSw, true);
            writer.WriteBoolSetting(settings::DrukujRamki, false);
        }
        // The user's road: the real error box, read and closed with Enter.
        ui::setMessageBoxAnswerer({});
        QStringList shown;
        QTimer watch;
        // With the answerer emptied above the error appears as a real QMessageBox; every 20 ms
        // this timer looks for a modal one, records 'caption | text', makes it the active window
        // and presses Return, which ends the box.
        connect(&watch, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            shown << box->windowTitle() + QStringLiteral(" | ") + box->text();
            box->activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), box);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        watch.start(20);
        fx.start();
        TMainForm *f = fx.form.get();
        // Waits, turning the event loop, until one box has been recorded.
        QTRY_COMPARE(shown.size(), 1);
        watch.stop();
        // The opening steps went on: the settings reached the window and the version shows;
        // the provider list, the first statement that needs a table, reported the engine's
        // error and ended the start-up there.
        const QString expected =
            QStringLiteral("Morvela - seryjne drukowanie recept | W folderze programu \u201e%1\u201d w miejscu pliku "
                           "bazy danych \u201eMorvela.nx1\u201d jest folder lub inny obiekt")
                .arg(QDir(fx.folder()).canonicalPath());
        QVERIFY2(shown.at(0).startsWith(expected), qPrintable(shown.at(0)));
        QVERIFY2(shown.at(0).endsWith(QStringLiteral("\n\nSzczegóły: unable to open database file")),
                 qPrintable(shown.at(0)));
        QVERIFY(f->isVisible());
        QCOMPARE(f->StatusBar->panelText(0), QStringLiteral("wer.: " MORVELA_TEST_VERSION));
        // WyswietlajDelSw = true ticks the first option and DrukujRamki = false clears the third,
        // giving {true, false, false, true, true, true}: the settings were read before the failing
        // step.
        QCOMPARE(ticks(f), (QList<bool>{true, false, false, true, true, true}));
        QCOMPARE(f->SzablonEdit->text(), QStringLiteral("recepta02.fr3"));
        QVERIFY(!fx.dm->SwCDS->active());
        QVERIFY(!fx.dm->AutoWebUpdateTimer->isActive());
    }

    void standardDialogsSpeakPolish()
    {
        auto *app = qobject_cast<ui::Application *>(qApp);
        QVERIFY(app);
        // Skipped when Qt's own Polish translation is not loaded, since the buttons and dialogs
        // below take their texts from it.
        if (!app->qtTranslationLoaded())
            MORVELA_SKIP_MISSING("Qt's Polish translation (qt6-translations-l10n)");
        QCOMPARE(QLocale().name(), QStringLiteral("pl_PL"));
        // Qt names nothing after the program: a display name would end every caption.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Morvela"));

        // The program's question: Polish buttons, both reached with Tab, the focused one
        // pressed with Space, the default one (OK) with Enter.
        QStringList buttons;
        // Queues, with zero delay, a look at the box ui::messageBox opens next; the timer fires
        // inside the box's modal loop, records its button texts and sends the keys to the focused
        // widget.
        auto answer = [&buttons](QList<Qt::Key> keys) {
            QTimer::singleShot(0, [&buttons, keys] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                QVERIFY(box);
                box->activateWindow();
                QTRY_COMPARE(QApplication::activeWindow(), box);
                buttons.clear();
                for (QAbstractButton *b : box->buttons())
                    buttons << b->text();
                for (Qt::Key key : keys)
                    QTest::keyClick(QApplication::focusWidget(), key);
            });
        };
        // Return presses the default button, OK, so the answer is kOk; next, Tab moves focus to
        // the other button and Space presses it, giving kCancel.
        answer({Qt::Key_Return});
        QCOMPARE(ui::messageBox(QStringLiteral("Czy eksport został wykonany poprawnie?"),
                                QStringLiteral("Potwierdzenie"), ui::Buttons::OkCancel),
                 ui::kOk);
        // Sorted because the order of the buttons in a box depends on the style and platform.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("Anuluj"), QStringLiteral("OK")}));
        answer({Qt::Key_Tab, Qt::Key_Space});
        QCOMPARE(ui::messageBox(QStringLiteral("Czy eksport został wykonany poprawnie?"),
                                QStringLiteral("Potwierdzenie"), ui::Buttons::OkCancel),
                 ui::kCancel);

        // The file question.
        QStringList texts;
        // The save dialog must be Qt's own QFileDialog widget for the cast to find it; its labels
        // and buttons are collected and the dialog rejected, so getSaveFileName returns.
        QTimer::singleShot(0, [&texts] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            for (QLabel *l : dialog->findChildren<QLabel *>())
                texts << l->text();
            for (QPushButton *b : dialog->findChildren<QPushButton *>())
                texts << b->text();
            dialog->reject();
        });
        QFileDialog::getSaveFileName(nullptr, QStringLiteral("Eksport do PDF"), QString(),
                                     QStringLiteral("Plik PDF (*.pdf)"));
        // Each text must appear exactly, the ampersands that mark shortcut letters included.
        for (const char *text : {"Szukaj w:", "Nazwa &pliku:", "&Zachowaj", "Anuluj"})
            QVERIFY2(texts.contains(QString::fromUtf8(text)), qPrintable(texts.join(u'|')));

        // The edits' context menu.
        QLineEdit edit;
        // createStandardContextMenu hands the menu to the caller, so unique_ptr deletes it at the
        // end of the test.
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList actions;
        // The shortcut after the tab is cut off, so '&Cofnij' followed by a tab and its key
        // sequence compares as '&Cofnij'.
        for (QAction *a : menu->actions())
            actions << a->text().section(QLatin1Char('\t'), 0, 0);
        QVERIFY2(actions.contains(QStringLiteral("&Cofnij")) && actions.contains(QStringLiteral("Zaznacz wszystko")),
                 qPrintable(actions.join(u'|')));

        // A platform error: the program's sentence, then the parser's detail, both Polish.
        QTemporaryDir dir;
        QFile broken(dir.filePath(QStringLiteral("pula.xml")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The bloczki element is never closed before </pule>, so the XML parser reports mismatched
        // tags and loadPoolFile must throw a core::Error carrying that detail.
        broken.write("<pule><bloczki></pule>");
        broken.close();
        dataset::MemTable table;
        try {
            poolxml::loadPoolFile(table, broken.fileName());
            QFAIL("no error");
        } catch (const core::Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("Niezgodne tagi początku i końca")), qPrintable(e.message()));
        }
    }

    void zakonczAndADoubleClickOnMenuCloseTheWindow()
    {
        MainFormFixture fx;
        fx.start();
        TMainForm *f = fx.form.get();
        // Both the Zakończ action and a double click on the menu button hide the window, the test
        // showing it again between the two, and neither raises a message.
        f->Zakoncz->trigger();
        QVERIFY(!f->isVisible());
        f->show();
        emit f->MenuButton->doubleClicked();
        QVERIFY(!f->isVisible());
        QCOMPARE(fx.messages.size(), 0);
    }

    void messageBoxHasNoIconAndAnswersOneOrTwo_data()
    {
        QTest::addColumn<bool>("pressOk");
        QTest::addColumn<int>("answer");
        // Each row names the button pressed and the number ui::messageBox must return for it: 1
        // for OK, 2 for Cancel.
        QTest::newRow("OK") << true << 1;
        QTest::newRow("Cancel") << false << 2;
    }
    void messageBoxHasNoIconAndAnswersOneOrTwo()
    {
        QFETCH(bool, pressOk);
        QFETCH(int, answer);
        QMessageBox::Icon icon = QMessageBox::Warning;
        QString caption;
        // The timer, 100 ms on, fires while ui::messageBox runs the box modally; it notes the icon
        // and caption and clicks the chosen button, which ends the call. The icon starts as
        // Warning so a timer that never ran cannot pass the NoIcon check.
        QTimer::singleShot(100, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            icon = box->icon();
            caption = box->windowTitle();
            box->button(pressOk ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        });
        QCOMPARE(ui::messageBox(QStringLiteral("Czy recepty zostały wydrukowane poprawnie?"), QStringLiteral("potwierdzenie"),
                                ui::Buttons::OkCancel),
                 answer);
        QCOMPARE(icon, QMessageBox::NoIcon);
        QCOMPARE(caption, QStringLiteral("potwierdzenie"));
    }

    void uncaughtErrorsEndOnlyTheirHandler()
    {
        QVERIFY(qobject_cast<ui::Application *>(qApp));
        QList<ShownMessage> shown;
        // The answerer stands in for the message box: it records each text and caption and answers
        // kOk, so no box blocks the test.
        ui::setMessageBoxAnswerer([&](const QString &text, const QString &caption, ui::Buttons) {
            shown.append({text, caption});
            return ui::kOk;
        });
        // through the guard of a connected handler
        QAction action;
        bool after = false;
        // The first handler throws; the guard reports the error, and the second handler on the
        // same signal still runs, as after shows.
        connect(&action, &QAction::triggered, this, ui::guarded([] { throw core::Error(QStringLiteral("Nie można otworzyć bazy")); }));
        connect(&action, &QAction::triggered, this, [&] { after = true; });
        action.trigger();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).text, QStringLiteral("Nie można otworzyć bazy"));
        QCOMPARE(shown.at(0).caption, QStringLiteral("Morvela - seryjne drukowanie recept"));
        QVERIFY(after);
        // an error of a library, whose text is English, comes after a Polish sentence
        QAction library;
        connect(&library, &QAction::triggered, this, ui::guarded([] { throw std::out_of_range("vector::at"); }));
        library.trigger();
        // A std::exception's what() text follows the fixed Polish prefix, so vector::at gives
        // 'Nieoczekiwany błąd: vector::at'; takeLast removes it, so the list holds 2 messages
        // after the click.
        QCOMPARE(shown.takeLast().text, QStringLiteral("Nieoczekiwany błąd: vector::at"));
        // through the guard of an event handler, for a real click, after which the widget
        // takes the next click as usual
        FailingWidget w;
        w.resize(50, 50);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(&w, Qt::LeftButton);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(1).text, QStringLiteral("Błąd w obsłudze kliknięcia"));
        QTest::mouseClick(&w, Qt::LeftButton);
        // Two presses and three messages in all: each click reported its own error and the widget
        // still took the second.
        QCOMPARE(w.presses, 2);
        QCOMPARE(shown.size(), 3);
        // and, for an error that escaped every guard, through the application's last net
        UnguardedObject o;
        QEvent e(UnguardedObject::type());
        // sendEvent returns false: the application's notify catches the error, reports it and does
        // not pass it on.
        QCOMPARE(QCoreApplication::sendEvent(&o, &e), false);
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown.at(3).text, QStringLiteral("Błąd poza strażnikiem"));
        // The answerer captures shown by reference, so it is removed before that list goes out of
        // scope.
        ui::setMessageBoxAnswerer({});
    }

    // Writing a status panel again with the text it shows (each keystroke of the provider
    // search does so for "Rec.: n") leaves the panel where it is.
    void statusPanelKeepsItsPlaceWhileSearching()
    {
        // The office style is applied to the application before the window is made, as the panel
        // geometry below is measured under it.
        widgets::office::apply(*qApp);
        MainFormFixture fx;
        fx.start();
        fx.insertSampleData();
        fx.dm->SwCDS->close();
        fx.dm->SwCDS->open();
        TMainForm *f = fx.form.get();
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f));
        QCOMPARE(f->StatusBar->panelText(3), QStringLiteral("Rec.: 6"));
        QWidget *panel = f->StatusBar->panelWidget(3);
        // The short wait lets the status bar lay itself out before the panel's geometry is taken
        // as the reference.
        QTest::qWait(50);
        const QRect before = panel->geometry();
        QVERIFY(before.height() > 15);

        QTest::mouseClick(f->FindSwEdit, Qt::LeftButton);
        QTRY_VERIFY(f->FindSwEdit->hasFocus());
        int rewrites = 0;
        // The list's own afterOpen handler is kept and called from the wrapper, so counting
        // reopenings changes nothing else; it is put back at the end, before the counter it
        // captures goes out of scope.
        const dataset::DataSet::Handler afterOpen = fx.dm->RecCDS->afterOpen;
        fx.dm->RecCDS->afterOpen = [&](dataset::DataSet &ds) {
            ++rewrites;
            afterOpen(ds);
        };
        // Each of the keystrokes g, a, b is followed by a 20 ms wait, after which the text must
        // still read 'Rec.: 6' and the panel's geometry equal the one taken before typing.
        for (const char *key : {"g", "a", "b"}) {
            QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(key));
            QTest::qWait(20);
            QCOMPARE(f->StatusBar->panelText(3), QStringLiteral("Rec.: 6"));
            QCOMPARE(panel->geometry(), before);
        }
        QVERIFY(rewrites > 0); // the panel was written again
        fx.dm->RecCDS->afterOpen = afterOpen;
    }

    // The bookmark buttons of both navigators show bookmarks, not the Save and Open pictures.
    void navigatorBookmarkButtonsShowBookmarks()
    {
        MainFormFixture fx;
        fx.start();
        TMainForm *f = fx.form.get();
        // Icons are compared by their 16 by 16 pictures.
        const auto picture = [](const QIcon &icon) { return icon.pixmap(16, 16).toImage(); };
        const QImage save = picture(f->style()->standardIcon(QStyle::SP_DialogSaveButton));
        const QImage open = picture(f->style()->standardIcon(QStyle::SP_DialogOpenButton));
        for (dataset::DBNavigator *nav : {f->SwNavigator, f->RecNavigator}) {
            const QImage set = picture(nav->button(dataset::DBNavigator::SetBookmark)->icon());
            const QImage go = picture(nav->button(dataset::DBNavigator::GotoBookmark)->icon());
            QVERIFY(!set.isNull() && !go.isNull());
            // Each bookmark picture must differ from both standard pictures, and the two from each
            // other, for both navigators.
            for (const QImage &standard : {save, open}) {
                QVERIFY(set != standard);
                QVERIFY(go != standard);
            }
            QVERIFY(set != go);
        }
    }

    // The hint of the update panel, shown as the mouse rests on it, keeps its title and
    // its note each on one line.
    void updatePanelHintKeepsItsSentencesWhole()
    {
        widgets::office::apply(*qApp);
        MainFormFixture fx;
        fx.start();
        TMainForm *f = fx.form.get();
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f));
        QWidget *panel = f->StatusBar->panelWidget(4);
        QTest::mouseMove(f->windowHandle(), panel->mapTo(f, panel->rect().center() - QPoint(3, 0)));
        QTest::mouseMove(f->windowHandle(), panel->mapTo(f, panel->rect().center()));
        // The tooltip is found among the top-level widgets by its class name QTipLabel, the label
        // Qt uses for tooltips, as the first visible one.
        const auto tip = []() -> QLabel * {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->inherits("QTipLabel") && w->isVisible())
                    return qobject_cast<QLabel *>(w);
            return nullptr;
        };
        QTRY_VERIFY(tip() != nullptr);
        QLabel *label = tip();
        QVERIFY(label->text().contains(QStringLiteral("Nie można określić")));
        const QFontMetrics fm(label->font());
        const QString note = QStringLiteral("Pozwala określić, czy są dostępne aktualizacje programu.");
        // A label at least as wide as the note's advance keeps the note on one line; the height
        // must stay under three line spacings plus 12 pixels, e.g. below 57 at a 15-pixel spacing.
        QVERIFY2(label->width() >= fm.horizontalAdvance(note),
                 qPrintable(QStringLiteral("%1 < %2").arg(label->width()).arg(fm.horizontalAdvance(note))));
        QVERIFY2(label->height() < 3 * fm.lineSpacing() + 12, qPrintable(QString::number(label->height())));
    }
};

int main(int argc, char *argv[])
{
    // ui::Application rather than a plain QApplication, as the tests cast qApp to it and rely on
    // its last net for errors.
    ui::Application app(argc, argv);
    TestMainForm test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_MainForm.moc"
