// The prescription side of the main window: option ticks stored as settings, the
// show-printed filter, the incremental search of numbers, the print buttons that follow the
// list, the template name, the configuration dialog and the status bar's panels.
#include "MainFormFixture.h"

#include "SettingNames.h"
#include "dataset/CachedDataSet.h"
#include "dataset/Field.h"
#include "dataset/qt/DBGrid.h"
#include "dataset/qt/DBNavigator.h"
#include "widgets/FindDialog.h"
#include "registry/RegistryStore.h"
#include "ui/KonfiguracjaFormUnit.h"
#include "webupdate/WebUpdate.h"
#include "webupdate/WebUpdateWizard.h"
#include "widgets/FileNameEdit.h"
#include "widgets/GlowButton.h"
#include "widgets/OfficeStatusBar.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

// Records the pages the program asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Each URL passed to open, in call order. statusPanelClicks compares the whole list, so a page
    // opened twice would show up as a second entry.
    QList<QUrl> opened;
public slots:
    // QDesktopServices::setUrlHandler names this slot by the string "open", so the name must stay
    // as it is. Each call only appends the URL and opens nothing.
    void open(const QUrl &url) { opened << url; }
};

// Each test slot builds its own MainFormFixture on its stack. Everything a test checks (settings,
// rows, captured messages) comes from that fixture and ends with the slot.
class TestPrescriptions : public QObject {
    Q_OBJECT

    // Started, with the sample data and the provider that has six numbers current.
    static void startWithNumbers(MainFormFixture &fx)
    {
        // The fixture is started before the sample rows go in; the provider dataset is reopened
        // afterwards so it reads them.
        fx.start();
        fx.insertSampleData();
        // Marks two numbers as printed so that the default filter hides them.
        // showPrintedReopensTheList relies on this split: 4 rows listed normally, 6 with printed
        // numbers shown.
        fx.exec(QStringLiteral("update m_recepty set REC_Closed = true where REC_Id in (5, 6)"));
        // The update above went straight to the database. Closing and reopening SwCDS rereads the
        // providers and puts the cursor on the first one, and the number list follows that cursor.
        fx.dm->SwCDS->close();
        fx.dm->SwCDS->open(); // "Gabinet Świętokrzyski" comes first
    }
    static QString currentNumber(MainFormFixture &fx)
    {
        // The number under RecCDS's cursor. The search tests use it to see where the edit or the
        // find dialog moved the list.
        return fx.dm->RecCDS->fieldByName(QStringLiteral("REC_Numer")).asString();
    }
    // The search edit signals "no match" by a pure red base colour. Any other colour, including a
    // near red, counts as not red.
    static bool isRed(QLineEdit *edit) { return edit->palette().color(QPalette::Base) == QColor(255, 0, 0); }

private slots:
    // Each row pairs a menu action's object name with the setting key that its tick writes.
    void ticksStoreTheirNewState_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("setting");
        QTest::newRow("frames") << "Drukujramkiwrecepcie1" << settings::DrukujRamki;
        QTest::newRow("lines") << "Drukujlinierozdzielajce1" << settings::LinieRozdzielajace;
        QTest::newRow("pads") << "SkladajWBloczki" << settings::SkladajWBloczki;
        QTest::newRow("cover") << "DrukujOkladke" << settings::DrukujOkladke;
    }
    void ticksStoreTheirNewState()
    {
        QFETCH(QString, item);
        QFETCH(QString, setting);
        MainFormFixture fx;
        fx.start();
        TMainForm *f = fx.form.get();
        // Maps the row's name to its action. Any name other than the first three falls through to
        // DrukujOkladke.
        QAction *a = item == u"Drukujramkiwrecepcie1" ? f->Drukujramkiwrecepcie1
                     : item == u"Drukujlinierozdzielajce1" ? f->Drukujlinierozdzielajce1
                     : item == u"SkladajWBloczki"          ? f->SkladajWBloczki
                                                          : f->DrukujOkladke;
        // All four ticks are expected to be on after a fresh start.
        QVERIFY(a->isChecked());
        a->trigger();
        QVERIFY(!a->isChecked());
        // The default passed is the opposite of the expected value, so a key that was never
        // written fails the check. Only a stored false passes here.
        QCOMPARE(fx.dm->ReadBoolSetting(setting, true), false);
        a->trigger();
        // Same trick reversed: the default is false, so only a stored true passes.
        QCOMPARE(fx.dm->ReadBoolSetting(setting, false), true);
        // messages holds every message box the fixture captured. Toggling a tick must show none.
        QCOMPARE(fx.messages.size(), 0);
    }

    void settingThatCannotBeWrittenIsReported()
    {
        MainFormFixture fx;
        fx.start();
        // A settings file that cannot be parsed is never replaced: the write fails.
        QFile reg(registry::RegistryStore::defaultFilePath());
        // On a first start the folder of the settings file may not exist yet. mkpath creates it,
        // and it also succeeds when the folder is already there.
        QVERIFY(QDir().mkpath(QFileInfo(reg).path()));
        QVERIFY(reg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        reg.write("\x01\x02 not a settings file");
        reg.close();
        // The trigger flips the tick and then tries to store it, which fails on the unparsable
        // file.
        fx.form->Drukujramkiwrecepcie1->trigger();
        // The failed write is reported exactly once.
        QCOMPARE(fx.messages.size(), 1);
        QVERIFY(!fx.form->Drukujramkiwrecepcie1->isChecked()); // the tick keeps its new state
    }

    void showPrintedReopensTheList()
    {
        MainFormFixture fx;
        startWithNumbers(fx);
        TMainForm *f = fx.form.get();
        // The action's object name is used as it stands.
        QAction *showPrinted = f->Pokazujwydrukowanereceptynumoliwiawywietlanienawykazienumeryreceptktrezostayjuwydrukowane1;
        // The provider has six numbers, but the two closed in startWithNumbers are hidden, leaving
        // 4.
        QCOMPARE(f->RecGrid->model()->rowCount(), 4);
        // Status panel 3 counts the rows now listed, in the form "Rec.: n".
        QCOMPARE(f->StatusBar->panelText(3), QStringLiteral("Rec.: 4"));
        showPrinted->trigger();
        // The default is false, so only a stored true passes.
        QVERIFY(fx.dm->ReadBoolSetting(settings::WyswietlajDelRec, false));
        // The list is reopened with printed numbers included: 4 + 2 = 6. Panel 3 follows.
        QCOMPARE(f->RecGrid->model()->rowCount(), 6);
        QCOMPARE(f->StatusBar->panelText(3), QStringLiteral("Rec.: 6"));
        showPrinted->trigger();
        // The default is true, so only a stored false passes.
        QVERIFY(!fx.dm->ReadBoolSetting(settings::WyswietlajDelRec, true));
        // Hiding printed numbers again brings the list back to 4.
        QCOMPARE(f->RecGrid->model()->rowCount(), 4);
    }

    void incrementalSearch()
    {
        MainFormFixture fx;
        startWithNumbers(fx);
        QLineEdit *edit = fx.form->FindRecEdit;
        // The search starts from the last row, so a search that does not move the cursor can be
        // told apart.
        fx.dm->RecCDS->last();
        const QString last = currentNumber(fx);

        // Text of only spaces and tabs starts no search: the cursor stays on the last row and the
        // edit keeps its normal colour.
        edit->setText(QStringLiteral("  \t "));
        QCOMPARE(currentNumber(fx), last);
        QVERIFY(!isRed(edit));

        // The typed text is a prefix of 0107000000000000100186, and the cursor moves to that
        // number.
        edit->setText(QStringLiteral("01070000000000001001"));
        QCOMPARE(currentNumber(fx), QStringLiteral("0107000000000000100186"));
        QVERIFY(!isRed(edit));

        // No number starts with this text. The edit turns red and the cursor stays on the last
        // match.
        edit->setText(QStringLiteral("010700000000000019")); // no such prefix
        QVERIFY(isRed(edit));
        QCOMPARE(currentNumber(fx), QStringLiteral("0107000000000000100186"));

        // Leading and trailing spaces are ignored. The shorter prefix also matches an earlier
        // number, ...100086, and the cursor moves back to it.
        edit->setText(QStringLiteral(" 0107000000000000100 ")); // back to a prefix that matches
        QVERIFY(!isRed(edit));
        QCOMPARE(currentNumber(fx), QStringLiteral("0107000000000000100086"));

        // Leaving the edit clears it; the list stays on the row found.
        fx.form->activateWindow();
        edit->setFocus();
        edit->setText(QStringLiteral("01070000000000001002"));
        // A focus loss caused by a popup opening keeps the typed text.
        QFocusEvent toMenu(QEvent::FocusOut, Qt::PopupFocusReason); // a menu opening is no exit
        QApplication::sendEvent(edit, &toMenu);
        QCOMPARE(edit->text(), QStringLiteral("01070000000000001002"));
        // A real exit (Tab) clears the text and the red state. The cursor stays on ...100286,
        // found by the prefix typed just before.
        QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &focusOut);
        QCOMPARE(edit->text(), QString());
        QVERIFY(!isRed(edit));
        QCOMPARE(currentNumber(fx), QStringLiteral("0107000000000000100286"));
        QCOMPARE(fx.messages.size(), 0);
    }

    void findDialogOfTheNumberGrid()
    {
        MainFormFixture fx;
        startWithNumbers(fx);
        TMainForm *f = fx.form.get();
        // RecAGFD is the find dialog of the number grid. Its backward-direction text is compared
        // with the provider grid's dialog (SwAGFD), so both must carry the same wording.
        QCOMPARE(f->RecAGFD->texts().caption, QStringLiteral("Znajdź ciąg znaków"));
        QCOMPARE(f->RecAGFD->texts().dirBackwardColumns, f->SwAGFD->texts().dirBackwardColumns);
        QCOMPARE(f->RecAGFD->texts().noMoreFound, QStringLiteral("Nie znaleziono kolejnych wystąpień ciągu znaków"));
        // The navigator's Search button opens the dialog as a non-modal window, so no modal loop
        // blocks the test here.
        f->RecNavigator->click(dataset::DBNavigator::Search);
        QVERIFY(f->RecAGFD->isVisible());
        QVERIFY(!f->RecAGFD->isModal());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(f->RecAGFD->width(), 500);
        // The searched text is the end of a number. findNext returns true on a hit and makes the
        // matching row current: row index 3, the fourth row listed.
        f->RecAGFD->textEdit()->setText(QStringLiteral("100386"));
        QVERIFY(f->RecAGFD->findNext());
        QCOMPARE(f->RecGrid->currentIndex().row(), 3);
        QCOMPARE(currentNumber(fx), QStringLiteral("0107000000000000100386"));
        f->RecAGFD->close();
        QCOMPARE(fx.messages.size(), 0);
    }

    void printButtonsOffOnAFirstStart()
    {
        MainFormFixture fx;
        fx.start();
        // On a first start without data, both print paths are off. The designer stays available,
        // since it needs no numbers.
        QVERIFY(!fx.form->ShowButton->isEnabled());
        QVERIFY(!fx.form->PDFButton->isEnabled());
        QVERIFY(fx.form->DesignButton->isEnabled());
    }

    void printButtonsFollowTheNumberList()
    {
        MainFormFixture fx;
        startWithNumbers(fx);
        TMainForm *f = fx.form.get();
        // The first provider has listed numbers, so modifying, preview and PDF are all enabled.
        QVERIFY(f->ModifyRecButton->isEnabled());
        QVERIFY(f->ShowButton->isEnabled());
        QVERIFY(f->PDFButton->isEnabled());
        // The next provider has no numbers. Its empty list turns off every button that needs a
        // row, but not the designer.
        fx.dm->SwCDS->next(); // a provider without numbers
        QCOMPARE(f->RecGrid->model()->rowCount(), 0);
        QVERIFY(!f->ModifyRecButton->isEnabled());
        QVERIFY(!f->ShowButton->isEnabled());
        QVERIFY(!f->PDFButton->isEnabled());
        QVERIFY(f->DesignButton->isEnabled());
        // Going back to the first provider lists its numbers again and re-enables the print
        // buttons.
        fx.dm->SwCDS->prior();
        QVERIFY(f->ShowButton->isEnabled());
        QVERIFY(f->PDFButton->isEnabled());
    }

    void templateNameIsStoredAsTyped()
    {
        MainFormFixture fx;
        fx.start();
        // SzablonEdit wraps a QLineEdit. The test types into that inner edit.
        QLineEdit *edit = fx.form->SzablonEdit->lineEdit();
        edit->clear();
        // Clearing the edit stores an empty string. The default "x" makes sure the key really
        // exists.
        QCOMPARE(fx.dm->ReadStringSetting(settings::SzablonWydruju, QStringLiteral("x")), QString());
        // Each keystroke is stored. The leading space survives, so the name is saved exactly as
        // typed, without trimming.
        QTest::keyClicks(edit, QStringLiteral(" a"));
        QCOMPARE(fx.dm->ReadStringSetting(settings::SzablonWydruju, QString()), QStringLiteral(" a"));
        QCOMPARE(fx.messages.size(), 0);
    }

    void configurationDialog()
    {
        MainFormFixture fx;
        fx.start();
        // Runs the menu item; `act` gets the dialog while it is shown.
        auto run = [&](const std::function<void(TKonfiguracjaForm *)> &act) {
            bool seen = false;
            QTimer::singleShot(50, this, [&] {
                auto *d = qobject_cast<TKonfiguracjaForm *>(QApplication::activeModalWidget());
                if (!d)
                    return;
                seen = true;
                act(d);
            });
            fx.form->Konfiguracja->trigger();
            return seen;
        };
        // Leading and trailing spaces, markup and Polish letters check that the footer is stored
        // byte for byte.
        const QString footer = QStringLiteral("  Drukarnia „Łąka”<br>ul. Żółta 5, Kraków ");
        // First use: empty; Ok stores the text exactly.
        QVERIFY(run([&](TKonfiguracjaForm *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Konfiguracja"));
            QCOMPARE(d->width(), 461);
            QCOMPARE(d->StopkaEdit->text(), QString());
            QCOMPARE(d->OkButton->text(), QStringLiteral("Ok"));
            QCOMPARE(d->CancelButton->text(), QStringLiteral("Anuluj"));
            // The dialog has no close button in its title bar, and Escape does not close it. Only
            // Ok or Anuluj end it.
            QVERIFY(!(d->windowFlags() & Qt::WindowCloseButtonHint));
            QTest::keyClick(d, Qt::Key_Escape); // not a way out
            QVERIFY(d->isVisible());
            d->StopkaEdit->setText(footer);
            d->OkButton->click();
        }));
        // Ok stored the footer with its spaces and markup intact.
        QCOMPARE(fx.dm->ReadStringSetting(settings::StopkaDrukarni, QString()), footer);
        // Anuluj after a change keeps the stored text; the next opening shows it again.
        QVERIFY(run([&](TKonfiguracjaForm *d) {
            QCOMPARE(d->StopkaEdit->text(), footer);
            d->StopkaEdit->setText(QStringLiteral("inna"));
            // Anuluj drops the edited text. The stored footer is checked below and shown again on
            // the next opening.
            d->CancelButton->click();
        }));
        QCOMPARE(fx.dm->ReadStringSetting(settings::StopkaDrukarni, QString()), footer);
        QVERIFY(run([&](TKonfiguracjaForm *d) {
            QCOMPARE(d->StopkaEdit->text(), footer);
            // Clearing the edit and pressing Ok stores an empty footer. The default "x" in the
            // check below proves that the key holds an empty value.
            d->StopkaEdit->clear();
            d->OkButton->click();
        }));
        QCOMPARE(fx.dm->ReadStringSetting(settings::StopkaDrukarni, QStringLiteral("x")), QString());
        QCOMPARE(fx.messages.size(), 0);
    }

    void configurationDialogByKeyboard()
    {
        // Typed, then Tab to "Ok" and Space; next time Tab twice to "Anuluj" and Enter.
        // Enter in the edit ends nothing: the dialog names no default button.
        MainFormFixture fx;
        fx.start();
        // The widget that has keyboard focus at the moment of the call. The keys below go to it,
        // as they would for a user.
        auto focused = [] { return QApplication::focusWidget(); };
        auto run = [&](const std::function<void(TKonfiguracjaForm *)> &act) {
            bool closed = false;
            QTimer::singleShot(50, this, [&] {
                auto *d = qobject_cast<TKonfiguracjaForm *>(QApplication::activeModalWidget());
                if (!d)
                    return;
                // If a check inside act fails, act returns early. The guard then ends a still-open
                // dialog with result 2, so that trigger returns and the test does not hang in the
                // modal loop.
                auto closeAnyway = qScopeGuard([d] {
                    if (d->isVisible())
                        d->done(2);
                });
                d->activateWindow(); // the offscreen platform does not do it by itself
                QTRY_COMPARE(QApplication::activeWindow(), d);
                // The footer edit has focus when the dialog opens.
                QCOMPARE(focused(), d->StopkaEdit);
                act(d);
                // closed is true only when act's own keys ended the dialog, not when the guard
                // did.
                closed = !d->isVisible();
            });
            fx.form->Konfiguracja->trigger();
            return closed;
        };
        QVERIFY(run([&](TKonfiguracjaForm *d) {
            QTest::keyClicks(focused(), QStringLiteral("Drukarnia Laka"));
            // Return in the edit does not close the dialog.
            QTest::keyClick(focused(), Qt::Key_Return);
            QVERIFY(d->isVisible());
            QTest::keyClick(focused(), Qt::Key_Tab);
            QCOMPARE(focused(), d->OkButton);
            // Space presses the focused Ok, which stores the text and closes the dialog.
            QTest::keyClick(focused(), Qt::Key_Space);
        }));
        QCOMPARE(fx.dm->ReadStringSetting(settings::StopkaDrukarni, QString()), QStringLiteral("Drukarnia Laka"));
        QVERIFY(run([&](TKonfiguracjaForm *d) {
            // Typing starts from the stored text, so " i syn" is appended to it.
            QTest::keyClicks(focused(), QStringLiteral(" i syn"));
            QTest::keyClick(focused(), Qt::Key_Tab);
            QTest::keyClick(focused(), Qt::Key_Tab);
            QCOMPARE(focused(), d->CancelButton);
            // Return on the focused Anuluj closes without storing. The check below finds the
            // earlier text.
            QTest::keyClick(focused(), Qt::Key_Return);
        }));
        QCOMPARE(fx.dm->ReadStringSetting(settings::StopkaDrukarni, QString()), QStringLiteral("Drukarnia Laka"));
    }

    void configurationDialogFailures()
    {
        MainFormFixture fx;
        fx.start();
        // A boolean stored under the footer's key, so reading it as a string fails.
        fx.dm->WriteBoolSetting(settings::StopkaDrukarni, true); // a value of another kind
        // The dialog is built and shown directly, without the menu, so that show() does not block
        // and the test can go on.
        TKonfiguracjaForm d(fx.form.get());
        d.show();
        QCOMPARE(fx.messages.size(), 1); // the read error is reported, the dialog opens empty
        QVERIFY(d.isVisible());
        QCOMPARE(d.StopkaEdit->text(), QString());

        // A store that cannot be written: the error is reported and the dialog stays open.
        QFile reg(registry::RegistryStore::defaultFilePath());
        // The settings file is overwritten with unparsable content, so the write on Ok fails.
        QVERIFY(reg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        reg.write("\x01\x02 not a settings file");
        reg.close();
        d.StopkaEdit->setText(QStringLiteral("Drukarnia"));
        d.OkButton->click();
        // The write error is the second message. The dialog stays open and keeps the typed text,
        // so nothing is lost.
        QCOMPARE(fx.messages.size(), 2);
        QVERIFY(d.isVisible());
        QCOMPARE(d.StopkaEdit->text(), QStringLiteral("Drukarnia"));
        d.CancelButton->click();
        QVERIFY(!d.isVisible());
        // Anuluj ends the dialog with result 2.
        QCOMPARE(d.result(), 2);
    }

    void statusPanelClicks()
    {
        MainFormFixture fx;
        fx.start();
        UrlRecorder urls;
        // Any page the program opens through QDesktopServices for these three schemes lands in
        // urls instead of a browser.
        const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")};
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &urls, "open");
        // The guard removes the handlers even when a check fails and the slot returns early.
        auto unset = qScopeGuard([&] {
            for (const QString &scheme : schemes)
                QDesktopServices::unsetUrlHandler(scheme);
        });
        TMainForm *f = fx.form.get();
        // Clicks on panels 0 to 3 open no page and no modal window.
        for (int panel : {0, 1, 2, 3})
            emit f->StatusBar->panelClicked(panel);
        QVERIFY(urls.opened.isEmpty());
        QVERIFY(!QApplication::activeModalWidget());

        // Panel 5 and its link: the maker's page, once; the link's own target is no address.
        emit f->StatusBar->panelClicked(5);
        // Anchor texts are not used as targets. Panel 5 opens only its own page, once, whatever
        // the link names.
        emit f->StatusBar->anchorClicked(QStringLiteral("mmm"));
        emit f->StatusBar->anchorClicked(QStringLiteral("file:///etc/passwd"));
        QCOMPARE(urls.opened, QList<QUrl>{QUrl(QStringLiteral("http://www.morvela.pl"))});

        // Panel 4: the update wizard, modal, run in the program's folder; the panel keeps its state.
        const QString before = QDir::currentPath();
        // The agent is set to another value first, so the check below proves that opening the
        // wizard sets it.
        fx.dm->WebUpdate->setAgent(QStringLiteral("other"));
        QString welcome, folder, agent;
        // This timer runs inside the wizard's modal loop. It records the welcome text, the working
        // folder, the agent and the busy flag, then closes the wizard.
        QTimer::singleShot(50, this, [&] {
            auto *w = qobject_cast<webupdate::WebUpdateWizard *>(QApplication::activeModalWidget());
            if (!w)
                return;
            if (w->page() == webupdate::WebUpdateWizard::WelcomePage) {
                // The last visible label with text is kept as the welcome text.
                for (QLabel *l : w->findChildren<QLabel *>())
                    if (l->isVisible() && !l->text().isEmpty())
                        welcome = l->text();
            }
            folder = QDir::currentPath();
            agent = fx.dm->WebUpdate->agent();
            QVERIFY(fx.dm->WebUpdate->isBusy());
            w->closeButton()->click();
        });
        emit f->StatusBar->panelClicked(4);
        // The wizard runs in the program's folder. The working directory is restored here so that
        // later tests in this process are not affected.
        QDir::setCurrent(before);
        QCOMPARE(welcome, QStringLiteral("Naciśnij START, aby sprawdzić dostępność uaktualnień..."));
        // Canonical paths are compared, so a symlinked temporary folder still matches.
        QCOMPARE(QDir(folder).canonicalPath(), QDir(fx.folder()).canonicalPath());
        QCOMPARE(agent, QStringLiteral("Morvela"));
        QVERIFY(!fx.dm->WebUpdate->isBusy());
        // Closing the wizard without a check leaves panel 4 with image 2 and its "cannot
        // determine" title.
        QCOMPARE(f->StatusBar->panelImageIndex(4), 2);
        QCOMPARE(f->StatusBar->panelHintTitle(4), QStringLiteral("Nie można określić"));
    }

    void updateCheckWithoutConnectionShowsItInPanel4()
    {
        MainFormFixture fx;
        fx.start(); // the fixture's update hosts refuse connections
        TMainForm *f = fx.form.get();
        // The check at startup runs on its own. The loop polls for up to 10 s until the failed
        // connection shows in panel 4's hint title.
        QTRY_COMPARE_WITH_TIMEOUT(f->StatusBar->panelHintTitle(4),
                                  QStringLiteral("Brak połączenia z serwerem - nie można sprawdzić aktualizacji"), 10000);
        QCOMPARE(f->StatusBar->panelImageIndex(4), 2);
        QCOMPARE(f->StatusBar->panelHintNote(4), QStringLiteral("Pozwala określić, czy są dostępne aktualizacje programu."));
        // After the failure, the automatic update timer is not running.
        QVERIFY(!fx.dm->AutoWebUpdateTimer->isActive());
    }
};

// QTEST_MAIN supplies main() for this test class.
QTEST_MAIN(TestPrescriptions)
#include "tst_Prescriptions.moc"
