#include "ui/PulaReceptFormUnit.h"

#include "DMUnit.h"
#include "PrescriptionNumbers.h"
#include "TextTrim.h"
#include "core/Error.h"
#include "dataset/CachedDataSet.h"
#include "sql/Database.h"
#include "sql/Query.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "ui/NumberEdit.h"
#include "ui/PoolDialogSupport.h"
#include "widgets/GlowButton.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <cmath>

namespace {

TPulaReceptForm::FileChooser &fileChooserForTesting()
{
    static TPulaReceptForm::FileChooser chooser;
    return chooser;
}

widgets::GlowButton *dialogButton(const QString &caption, int image)
{
    return poolDialogButton(caption, image, QSize(120, 44));
}

// Position of the bar for the k-th of n numbers: k*100/n, a half going to the even neighbour.
int progressPosition(int k, int n)
{
    const qint32 product = k * 100;
    return static_cast<int>(std::nearbyint(static_cast<double>(product) / n));
}

} // namespace

TPulaReceptForm::TPulaReceptForm(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Nowa pula recept"));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Recepta1Edit = new ui::NumberEdit(numbers::NumberLength);
    Recepta2Edit = new ui::NumberEdit(numbers::NumberLength);
    IloscReceptLabel = new QLabel;
    IloscReceptLabel->setTextFormat(Qt::PlainText);
    PB = new QProgressBar;
    PB->setRange(0, 100);
    PB->setValue(0);
    PB->setTextVisible(false);
    PB->setFixedHeight(18);
    WgrajButton = dialogButton(QStringLiteral("Z pliku"), 11);
    GenerujButton = dialogButton(QStringLiteral("Generuj"), 3);
    Zamknijbutton = dialogButton(QStringLiteral("Zamknij"), 2);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(14, 12, 14, 12);
    auto *numbers = new QGridLayout;
    numbers->setHorizontalSpacing(16);
    numbers->setVerticalSpacing(4);
    numbers->addWidget(new QLabel(QStringLiteral("Pierwszy numer z puli")), 0, 0);
    numbers->addWidget(new QLabel(QStringLiteral("Ostatni numer z puli")), 0, 1);
    numbers->addWidget(Recepta1Edit, 1, 0);
    numbers->addWidget(Recepta2Edit, 1, 1);
    numbers->addWidget(IloscReceptLabel, 2, 0);
    root->addLayout(numbers);
    root->addStretch(1);
    root->addWidget(PB);
    root->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(WgrajButton);
    buttons->addStretch(1);
    buttons->addWidget(GenerujButton);
    buttons->addStretch(1);
    buttons->addWidget(Zamknijbutton);
    root->addLayout(buttons);

    // Fixed room for the bar, shown or not, so the dialog does not move while it works.
    auto policy = PB->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    PB->setSizePolicy(policy);
    PB->hide();
    GenerujButton->setEnabled(false);

    // Tab runs through the two edits and the three buttons, left to right.
    setTabOrder(Recepta1Edit, Recepta2Edit);
    setTabOrder(Recepta2Edit, WgrajButton);
    setTabOrder(WgrajButton, GenerujButton);
    setTabOrder(GenerujButton, Zamknijbutton);
    setFixedSize(436, 210);

    for (ui::NumberEdit *edit : {Recepta1Edit, Recepta2Edit}) {
        // Every change, typed or set: first the count, then the validation of the new text.
        connect(edit, &QLineEdit::textChanged, this, ui::guarded([this, edit] { editChanged(edit); }));
        connect(edit, &ui::NumberEdit::focusLost, this, ui::guarded([this, edit] { validateEdit(edit); }));
    }
    connect(WgrajButton, &QToolButton::clicked, this, ui::guarded([this] { WgrajButtonClick(); }));
    connect(GenerujButton, &QToolButton::clicked, this, ui::guarded([this] { GenerujButtonClick(); }));
    connect(Zamknijbutton, &QToolButton::clicked, this, ui::guarded([this] { ZamknijbuttonClick(); }));
}

TPulaReceptForm::~TPulaReceptForm()
{
    // The base class hides a dialog that is still shown, and the edit that had the focus
    // loses it: nothing of this class may run by then.
    for (ui::NumberEdit *edit : {Recepta1Edit, Recepta2Edit})
        disconnect(edit, nullptr, this, nullptr);
}

void TPulaReceptForm::setFileChooserForTesting(FileChooser chooser)
{
    fileChooserForTesting() = std::move(chooser);
}

QString TPulaReceptForm::chooseFile()
{
    const QString title = QStringLiteral("Wskaż plik znumerami recept");
    const QString filter = QStringLiteral("Pliki XML|*.xml|Wszystkie pliki|*.*");
    const QString ext = QStringLiteral("xml");
    if (fileChooserForTesting())
        return fileChooserForTesting()(title, filter, ext);
    return chooseOpenFile(this, title, filter, ext);
}

void TPulaReceptForm::editChanged(ui::NumberEdit *edit)
{
    // A conversion error of the count ends the handling here: the label, the button and
    // the edit's hint keep what they showed.
    Recepta1EditChange(edit);
    validateEdit(edit);
}

void TPulaReceptForm::validateEdit(ui::NumberEdit *edit)
{
    bool valid = false;
    Recepta1EditValueValidate(edit, edit->text(), valid);
    edit->setInError(!valid);
}

void TPulaReceptForm::Recepta1EditChange(ui::NumberEdit *)
{
    const qint64 n = DM->CountNumbersInRange(Recepta1Edit->text(), Recepta2Edit->text());
    if (n > 0) {
        IloscReceptLabel->setText(QStringLiteral("Ilość recept: ") + QString::number(n));
        GenerujButton->setEnabled(!running_);
    } else {
        IloscReceptLabel->setText(QString());
        GenerujButton->setEnabled(false);
    }
}

void TPulaReceptForm::Recepta1EditValueValidate(ui::NumberEdit *Sender, const QString &value, bool &IsValid)
{
    QString message;
    IsValid = DM->ValidatePrescriptionNumber(value, message);
    Sender->setToolTip(IsValid ? QString() : message);
}

int TPulaReceptForm::SerialOfNumber(const QString &number)
{
    return core::strToInt(textutil::trimControls(number).mid(14, 6));
}

QString TPulaReceptForm::ComposeNumber(const QString &prefix, int serial, const QString &digit21)
{
    QString number = prefix + QStringLiteral("%1").arg(serial, 6) + digit21;
    number.replace(QLatin1Char(' '), QLatin1Char('0'));
    return number + QString::number(DM->ComputeCheckDigit(number));
}

void TPulaReceptForm::setRunning(bool on)
{
    running_ = on;
    GenerujButton->setEnabled(!on);
    WgrajButton->setEnabled(!on);
    Zamknijbutton->setEnabled(!on);
    // The numbers of a run come from the edits: they stay as they are until it ends.
    Recepta1Edit->setReadOnly(on);
    Recepta2Edit->setReadOnly(on);
}

void TPulaReceptForm::GenerujButtonClick()
{
    // The bar lets messages through while a run works; a second click must not start
    // another run inside it.
    if (running_)
        return;
    // Without a provider selected the numbers would belong to nobody.
    if (DM->SwCDS->isEmpty())
        throw core::Error(QStringLiteral("Nie wybrano świadczeniodawcy, do którego ma należeć pula recept."));

    sql::Query insert(DM->nxDatabase);
    insert.sql() << QStringLiteral(
        "insert into m_recepty(REC_Id,REC_Numer,REC_SW_Id,REC_Closed)values(:Id,:Numer,:Swiadczeniodawca,false)");
    int insertedCount = 0;
    bool errors = false;

    PB->setValue(0);
    PB->show();
    setRunning(true);

    try {
        int id = DM->GetColumnBound(QStringLiteral("m_recepty"), QStringLiteral("REC_Id"));
        const QString first = textutil::trimControls(Recepta1Edit->text());
        const int serial1 = SerialOfNumber(first);
        const int serial2 = SerialOfNumber(Recepta2Edit->text());
        const int low = std::min(serial1, serial2);
        const int high = std::max(serial1, serial2);
        const int total = high - low + 1;
        // Characters 1-14 and 21 of every number come from the first edit.
        const QString prefix = first.left(14);
        const QString digit21 = first.mid(20, 1);

        for (int serial = low; serial <= high; ++serial) {
            const int position = progressPosition(serial - low + 1, total);
            if (position != PB->value()) {
                PB->setValue(position);
                PB->repaint();
            }
            QCoreApplication::processEvents();

            const QString number = ComposeNumber(prefix, serial, digit21);
            if (DM->PrescriptionNumberExists(number)) {
                errors = true; // skipped; its identifier stays free
                continue;
            }
            // The provider's identifier, read anew for each number; a failure here ends the run.
            const int provider = DM->SwCDS->fieldByName(QStringLiteral("SW_Id")).asInteger();
            try {
                insert.paramByName(QStringLiteral("Id")).setAsInteger(id);
                insert.paramByName(QStringLiteral("Numer")).setAsString(number);
                insert.paramByName(QStringLiteral("Swiadczeniodawca")).setAsInteger(provider);
                insert.execSQL();
                ++insertedCount;
            } catch (const std::exception &) {
                errors = true; // the row is missing; its identifier is used up
            }
            ++id;
        }
    } catch (...) {
        // A failure outside the inserts ends the run; the rows stored so far stay, and the
        // dialog is usable again so that the user can close it or try once more.
        PB->hide();
        setRunning(false);
        if (closeRequested_)
            QMetaObject::invokeMethod(this, &TPulaReceptForm::reject, Qt::QueuedConnection);
        throw;
    }

    PB->hide();
    setRunning(false);
    Recepta1Edit->setText(QString());
    Recepta2Edit->setText(QString());
    DM->RecCDS->close();
    DM->RecCDS->open();

    const QString summary = QStringLiteral("Wstawiono ") + QString::number(insertedCount) + QStringLiteral(" recept.");
    ui::messageBox((errors ? QStringLiteral("Operację generowania numerów recept zakończono, ale wystąpiły błędy.")
                           : QStringLiteral("Pomyślnie zakończono operację generowania numerów recept.")) +
                       QStringLiteral("\r\n") + summary,
                   QStringLiteral("Numery recept z puli"), ui::Buttons::Ok);
    if (closeRequested_)
        reject();
}

void TPulaReceptForm::ZamknijbuttonClick()
{
    close();
}

void TPulaReceptForm::reject()
{
    // A close asked for during a run takes effect when the run and its message are over.
    if (running_) {
        closeRequested_ = true;
        return;
    }
    closeRequested_ = false;
    QDialog::reject();
}

void ShowPoolEditor(QWidget *owner)
{
    TPulaReceptForm dialog(owner);
    dialog.exec();
}
