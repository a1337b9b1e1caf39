/*
 * Walks the user through an update with a stack of pages and two buttons, whose text and state
 * showPage resets on each page change. onAction moves forward. start fetches and compares the
 * control file; the what's-new, license and component pages follow, each skipped when empty.
 * download fetches the chosen files with progress bars, and finish installs them and restarts.
 * execute holds the WebUpdate component while the dialog is open; control_ and chosen_ carry the
 * control file and the chosen files between steps.
 */
#include "webupdate/WebUpdateWizard.h"

#include "webupdate/WebUpdate.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace webupdate {

namespace {

QLabel *heading(const QString &text)
{
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return l;
}

} // namespace

WebUpdateWizard::WebUpdateWizard(WebUpdate *update, const WizardTexts &texts, QWidget *parent)
    : QDialog(parent)
    , update_(update)
    , t_(texts)
    , programFolder_(QCoreApplication::applicationDirPath())
{
    setWindowTitle(QCoreApplication::applicationName());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont f(QStringLiteral("Verdana"));
    f.setPixelSize(12);
    f.setBold(true);
    setFont(f);
    // An application style sheet stops fonts from passing to child widgets; say it here too.
    setStyleSheet(QStringLiteral("QWidget { font-family: Verdana; font-size: 12px; font-weight: bold; }"));
    setMinimumSize(460, 300);

    restart_ = [] {
        // The new version starts once this process has ended (at most 30 s from now), so
        // that it does not find this one still running and hand itself over to it.
        static const QString script = QStringLiteral(
            "i=0; while kill -0 \"$1\" 2>/dev/null && [ $i -lt 150 ]; do sleep 0.2; i=$((i+1)); done; exec \"$2\"");
        // The PID and program path are passed as the shell's $1 and $2, with the "sh" argument
        // filling $0, so neither is pasted into the script text.
        QProcess::startDetached(QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), script, QStringLiteral("sh"),
                                 QString::number(QCoreApplication::applicationPid()),
                                 QCoreApplication::applicationFilePath()});
        // quit ends the event loop; the waiting shell then sees the PID gone and starts the
        // program file.
        QCoreApplication::quit();
    };

    // page() casts the stack's current index to Page and showPage sets the index from a Page, so
    // the pages must be added in the order of the Page values.
    pages_ = new QStackedWidget;

    // Welcome
    auto *welcome = heading(t_.Welcome);
    pages_->addWidget(welcome);

    // A message that ends the wizard: no connection, no newer version, a failure.
    message_ = heading(QString());
    message_->setAlignment(Qt::AlignCenter);
    pages_->addWidget(message_);

    // A newer version found
    found_ = heading(QString());
    // Plain text, so the version and date from the server are shown literally.
    found_->setTextFormat(Qt::PlainText);
    pages_->addWidget(found_);

    pages_->addWidget(textPage(t_.WhatsNew, whatsNewView_, t_.WhatsNewPopup));

    QWidget *licensePage = textPage(t_.License, licenseView_, t_.LicensePopup);
    accept_ = new QRadioButton(t_.AcceptLicense);
    notAccept_ = new QRadioButton(t_.NotAcceptLicense);
    // "Not accepted" is the default, so Next stays disabled until the user picks accept.
    notAccept_->setChecked(true);
    licensePage->layout()->addWidget(accept_);
    licensePage->layout()->addWidget(notAccept_);
    // Acts only on the license page; on other pages the action button's state belongs to that
    // page.
    connect(accept_, &QRadioButton::toggled, this, [this](bool on) {
        if (page() == LicensePage)
            action_->setEnabled(on);
    });
    pages_->addWidget(licensePage);

    auto *componentsPage = new QWidget;
    auto *cl = new QVBoxLayout(componentsPage);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(heading(t_.ComponentsAvail));
    components_ = new QListWidget;
    cl->addWidget(components_);
    // Get update is enabled only while at least one file is checked.
    connect(components_, &QListWidget::itemChanged, this, [this] {
        bool any = false;
        for (int i = 0; i < components_->count(); ++i)
            any = any || components_->item(i)->checkState() == Qt::Checked;
        action_->setEnabled(any);
    });
    pages_->addWidget(componentsPage);

    auto *downloadPage = new QWidget;
    auto *dl = new QVBoxLayout(downloadPage);
    dl->setContentsMargins(0, 0, 0, 0);
    downloading_label_ = heading(t_.DownloadingFiles);
    dl->addWidget(downloading_label_);
    dl->addSpacing(8);
    dl->addWidget(new QLabel(t_.CurrentProgress));
    current_ = new QProgressBar;
    dl->addWidget(current_);
    dl->addWidget(new QLabel(t_.TotalProgress));
    total_ = new QProgressBar;
    dl->addWidget(total_);
    dl->addStretch(1);
    pages_->addWidget(downloadPage);

    pages_->addWidget(heading(t_.UpdateComplete + QStringLiteral("\n\n") + t_.RestartInfo));

    action_ = new QPushButton;
    close_ = new QPushButton;
    connect(action_, &QPushButton::clicked, this, &WebUpdateWizard::onAction);
    connect(close_, &QPushButton::clicked, this, &WebUpdateWizard::onClose);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(action_);
    buttons->addWidget(close_);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 12);
    root->addWidget(pages_, 1);
    root->addLayout(buttons);

    showPage(WelcomePage);
}

// view is a reference to the caller's member, so the new editor is stored there; the menu lambda
// captures the copy v.
QWidget *WebUpdateWizard::textPage(const QString &title, QPlainTextEdit *&view, const QString &popupText)
{
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(heading(title));
    view = new QPlainTextEdit;
    view->setReadOnly(true);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QPlainTextEdit *v = view;
    // A one-entry context menu; choosing the entry opens the view's text outside the wizard.
    connect(view, &QWidget::customContextMenuRequested, this, [this, v, popupText](const QPoint &pos) {
        QMenu menu;
        QAction *open = menu.addAction(popupText);
        if (menu.exec(v->mapToGlobal(pos)) == open)
            openInEditor(v->toPlainText());
    });
    l->addWidget(view, 1);
    return page;
}

void WebUpdateWizard::openInEditor(const QString &text)
{
    // A copy in the temporary folder, shown by the desktop's text editor.
    const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath(textFileName());
    // Overwrites the same file on each call. If the file cannot be written, nothing opens.
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        f.write(text.toUtf8());
        f.close();
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
}

QString WebUpdateWizard::textFileName() const
{
    if (!textFileName_.isEmpty())
        return textFileName_;
    // Example: application name "Foo" gives "foo-update.txt"; with no name set, "update.txt".
    const QString program = QCoreApplication::applicationName().toLower();
    return program.isEmpty() ? QStringLiteral("update.txt") : program + QStringLiteral("-update.txt");
}

WebUpdateWizard::Page WebUpdateWizard::page() const
{
    return Page(pages_->currentIndex());
}

QString WebUpdateWizard::messageText() const
{
    // Only the message and found pages carry text; any other page gives an empty string.
    switch (page()) {
    case MessagePage:
        return message_->text();
    case FoundPage:
        return found_->text();
    default:
        return {};
    }
}

void WebUpdateWizard::showPage(Page p)
{
    // Each call first restores the defaults (action shown and enabled, close enabled and reading
    // Cancel), so no state carries over from the previous page.
    pages_->setCurrentIndex(p);
    action_->setVisible(true);
    action_->setEnabled(true);
    close_->setEnabled(true);
    close_->setText(t_.CancelButton);
    switch (p) {
    case WelcomePage:
        action_->setText(t_.StartButton);
        close_->setText(t_.ExitButton);
        break;
    case MessagePage:
        action_->setVisible(false);
        close_->setText(t_.ExitButton);
        break;
    case FoundPage:
    case WhatsNewPage:
        action_->setText(t_.NextButton);
        break;
    case LicensePage:
        action_->setText(t_.NextButton);
        // Puts Next in step with the radio buttons when the page is shown; the toggled handler
        // keeps it in step afterwards.
        action_->setEnabled(accept_->isChecked());
        break;
    case ComponentsPage:
        action_->setText(t_.GetUpdateButton);
        break;
    case DownloadPage:
        action_->setVisible(false);
        break;
    case CompletePage:
        action_->setText(t_.RestartButton);
        close_->setVisible(false);
        break;
    }
    // Shows close on every page but the complete one, undoing the hiding left by an earlier visit
    // to the complete page.
    close_->setVisible(p != CompletePage);
    // Enter triggers the action button only while that button is shown.
    action_->setDefault(action_->isVisible());
}

void WebUpdateWizard::showMessage(const QString &text)
{
    message_->setText(text);
    showPage(MessagePage);
}

int WebUpdateWizard::execute(bool changeFolder)
{
    // When the component is busy (a check running, or another wizard open), 0 is returned without
    // showing the dialog.
    if (!update_->hold())
        return 0;
    // Makes the program folder the current one, so a relative tempDirectory such as "." puts the
    // downloads there.
    if (changeFolder)
        QDir::setCurrent(programFolder_);
    const int result = exec();
    // The hold ends however the dialog was closed.
    update_->release();
    return result;
}

void WebUpdateWizard::onAction()
{
    switch (page()) {
    case WelcomePage:
        start();
        break;
    case FoundPage:
        // The fall-throughs skip each page with nothing to show: with no what's-new and no license
        // text, Next on the found page goes straight to the components.
        if (!control_->whatsNew.isEmpty()) {
            whatsNewView_->setPlainText(control_->whatsNew.join(u'\n'));
            showPage(WhatsNewPage);
            break;
        }
        [[fallthrough]];
    case WhatsNewPage:
        if (!control_->license.isEmpty()) {
            licenseView_->setPlainText(control_->license.join(u'\n'));
            // The choice is reset to not accepted each time the license is shown.
            accept_->setChecked(false);
            notAccept_->setChecked(true);
            showPage(LicensePage);
            break;
        }
        [[fallthrough]];
    case LicensePage:
        if (control_->files.isEmpty()) {
            showMessage(t_.NoFilesFound);
            break;
        }
        components_->clear();
        for (const UpdateFile &f : control_->files) {
            // Sizes are rounded up to whole KB: 1 byte shows as 1 KB, and 1025 bytes as 2 KB. Rows
            // follow the order of control_->files, which download relies on.
            auto *item = new QListWidgetItem(QStringLiteral("%1 (%2 KB)").arg(f.name).arg((f.size + 1023) / 1024));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
            components_->addItem(item);
        }
        showPage(ComponentsPage);
        break;
    case ComponentsPage:
        download();
        break;
    case CompletePage:
        finish();
        break;
    default:
        break;
    }
}

void WebUpdateWizard::onClose()
{
    // During a download, Cancel only asks for a stop. The transfer is aborted, and download, still
    // running further down the call stack, sees cancelled_ and closes the wizard itself.
    if (downloading_) {
        cancelled_ = true;
        update_->cancel();
        return;
    }
    reject();
}

void WebUpdateWizard::start()
{
    // Both buttons are disabled while the fetch's event loop runs, so the user cannot start it
    // twice or close the wizard mid-request.
    action_->setEnabled(false);
    close_->setEnabled(false);
    // The wizard holds the component; let its own requests through meanwhile.
    update_->release();
    control_ = update_->fetchControlFile();
    update_->hold();
    // Every kind of fetch failure (network, size, signature or format) shows the same message.
    if (!control_) {
        showMessage(t_.CannotConnect + u'\n' + t_.NoUpdateOnServer);
        return;
    }
    const QString current = t_.CurrentVersion + QStringLiteral(": ") + update_->currentVersion();
    // An equal or older version ends the wizard; only a strictly newer one goes on.
    if (compareVersions(control_->version, update_->currentVersion()) <= 0) {
        showMessage(t_.NoNewVersionAvail + u'\n' + current);
        return;
    }
    QString newer = t_.NewVersion + QStringLiteral(": ") + control_->version;
    // The date entry is optional; when it is absent the date stays invalid and is left out.
    if (control_->date.isValid())
        newer += QStringLiteral(" (%1)").arg(control_->date.toString(update_->dateFormat()));
    found_->setText(t_.NewVersionFound + QStringLiteral("\n\n") + current + u'\n' + newer + QStringLiteral("\n\n")
                    + t_.NewVersionAvail);
    showPage(FoundPage);
}

void WebUpdateWizard::download()
{
    chosen_.clear();
    qint64 totalSize = 0;
    // Rows and control_->files share their index, so row i selects file i.
    for (int i = 0; i < components_->count(); ++i) {
        if (components_->item(i)->checkState() == Qt::Checked) {
            chosen_ << control_->files.at(i);
            totalSize += control_->files.at(i).size;
        }
    }
    showPage(DownloadPage);
    downloading_ = true;
    cancelled_ = false;
    // A fixed 0..1000 scale keeps 64-bit byte counts out of QProgressBar's int range.
    total_->setRange(0, 1000);
    total_->setValue(0);
    qint64 doneBefore = 0;
    bool ok = true;
    // The hold is lifted for the downloads and taken again afterwards, whether they succeed or
    // not.
    update_->release();
    for (const UpdateFile &f : chosen_) {
        downloading_label_->setText(t_.DownloadingFiles + QStringLiteral(": ") + f.name);
        current_->setRange(0, 1000);
        current_->setValue(0);
        // Example: files of 3000 and 1000 bytes, 500 bytes into the second: current shows 500 *
        // 1000 / 1000 = 500, and total shows (3000 + 500) * 1000 / 4000 = 875.
        ok = update_->downloadFile(f, [&](qint64 received, qint64 size) {
            current_->setValue(size > 0 ? int(received * 1000 / size) : 1000);
            total_->setValue(totalSize > 0 ? int((doneBefore + received) * 1000 / totalSize) : 1000);
        });
        // Stops at the first failed or cancelled file.
        if (!ok || cancelled_)
            break;
        current_->setValue(1000);
        doneBefore += f.size;
    }
    update_->hold();
    downloading_ = false;
    // On failure or cancel, every chosen download is removed, including files that completed, so
    // no partial set is left to install.
    if (!ok || cancelled_) {
        for (const UpdateFile &f : chosen_)
            QFile::remove(update_->downloadPath(f));
        if (cancelled_) {
            // A cancel closes the wizard without a message.
            reject();
            return;
        }
        showMessage(t_.FailedDownload);
        return;
    }
    total_->setValue(1000);
    showPage(CompletePage);
}

void WebUpdateWizard::finish()
{
    // Installation happens only when Restart is pressed. A failure leaves the old files in place
    // and shows the failure message.
    if (!update_->installFiles(chosen_, programFolder_)) {
        showMessage(t_.FailedDownload);
        return;
    }
    // The dialog is closed before restart_ quits the application.
    accept();
    if (restart_)
        restart_();
}

} // namespace webupdate
