#pragma once
// The update wizard: a modal dialog that walks the user through one update with the
// update component: check the server, show what is new and the licence, choose the files,
// download and check them, then install them into the program's folder and start the
// new version. Its texts come from a WizardTexts set (the program supplies its language).
#include <QDialog>
#include <functional>
#include <optional>

#include "webupdate/ControlFile.h"
#include "webupdate/WizardTexts.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace webupdate {

class WebUpdate;

class WebUpdateWizard : public QDialog {
    Q_OBJECT
public:
    enum Page { WelcomePage, MessagePage, FoundPage, WhatsNewPage, LicensePage, ComponentsPage, DownloadPage,
                CompletePage };

    WebUpdateWizard(WebUpdate *update, const WizardTexts &texts, QWidget *parent = nullptr);

    // The folder the update is installed into and, with changeFolder set, made the
    // process's current folder before the wizard starts. The program's folder by default.
    void setProgramFolder(const QString &folder) { programFolder_ = folder; }
    QString programFolder() const { return programFolder_; }
    // The name of the file in the temporary folder that "open in editor" writes the
    // news or licence text to. By default the application's name in lower case followed
    // by "-update.txt".
    void setTextFileName(const QString &name) { textFileName_ = name; }
    QString textFileName() const;
    // Runs after the files are installed; by default starts the program again and quits.
    void setRestart(std::function<void()> restart) { restart_ = std::move(restart); }

    // Shows the wizard modally; does nothing and gives 0 while the update component is in
    // use elsewhere. Otherwise the dialog's result.
    int execute(bool changeFolder);

    Page page() const;
    QString messageText() const;
    QPushButton *actionButton() const { return action_; }
    QPushButton *closeButton() const { return close_; }
    QRadioButton *acceptLicenseButton() const { return accept_; }
    QListWidget *componentList() const { return components_; }
    QPlainTextEdit *whatsNewView() const { return whatsNewView_; }

private:
    void showPage(Page page);
    void showMessage(const QString &text);
    void onAction();
    void onClose();
    void start();
    void download();
    void finish();
    void openInEditor(const QString &text);
    QWidget *textPage(const QString &title, QPlainTextEdit *&view, const QString &popupText);

    WebUpdate *update_;
    WizardTexts t_;
    QString programFolder_;
    QString textFileName_;
    std::function<void()> restart_;
    std::optional<ControlFile> control_;
    QList<UpdateFile> chosen_;
    bool downloading_ = false;
    bool cancelled_ = false;

    QStackedWidget *pages_;
    QLabel *message_;
    QLabel *found_;
    QPlainTextEdit *whatsNewView_ = nullptr;
    QPlainTextEdit *licenseView_ = nullptr;
    QRadioButton *accept_;
    QRadioButton *notAccept_;
    QListWidget *components_;
    QLabel *downloading_label_;
    QProgressBar *current_;
    QProgressBar *total_;
    QPushButton *action_;
    QPushButton *close_;
};

} // namespace webupdate
