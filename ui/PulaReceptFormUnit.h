#pragma once
// The pool editor "Nowa pula recept": the first and the last number of a pool, typed or
// taken from an XML pool file ("Z pliku"), validated as they change and counted; "Generuj"
// stores every number of the range for the provider selected in the main window, with a
// progress bar, and ends with a message that tells how many rows were stored and whether
// anything went wrong. The dialog stays open for the next range; "Zamknij" closes it.
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QProgressBar;

namespace widgets {
class GlowButton;
}
namespace ui {
class NumberEdit;
}

class TPulaReceptForm : public QDialog {
    Q_OBJECT
public:
    explicit TPulaReceptForm(QWidget *parent = nullptr);
    ~TPulaReceptForm() override;

    ui::NumberEdit *Recepta1Edit = nullptr;
    ui::NumberEdit *Recepta2Edit = nullptr;
    QLabel *IloscReceptLabel = nullptr;
    QProgressBar *PB = nullptr;
    widgets::GlowButton *WgrajButton = nullptr;
    widgets::GlowButton *GenerujButton = nullptr;
    widgets::GlowButton *Zamknijbutton = nullptr;

    // Counts the range of the two edits; sets the label and the state of "Generuj".
    void Recepta1EditChange(ui::NumberEdit *Sender);
    // Validates value; the message of the broken rule becomes the edit's hint.
    void Recepta1EditValueValidate(ui::NumberEdit *Sender, const QString &value, bool &IsValid);
    void GenerujButtonClick();
    void ZamknijbuttonClick();
    // Fills the edits from a range chosen in an XML pool file (XMLFormUnit.cpp).
    void WgrajButtonClick();

    // Whether a generation is running.
    bool running() const { return running_; }

    // The serial of a number: its characters 15-20 after trimming blanks and controls.
    static int SerialOfNumber(const QString &number);
    // Prefix (14 characters), the serial as six digits, the 21st digit and the check digit.
    static QString ComposeNumber(const QString &prefix, int serial, const QString &digit21);

    // Replaces the open-file dialog of "Z pliku" for tests: gets the dialog's title, filter
    // and default extension and returns the chosen file, or an empty text for Cancel.
    using FileChooser = std::function<QString(const QString &title, const QString &filter, const QString &defaultExt)>;
    static void setFileChooserForTesting(FileChooser chooser);

protected:
    void reject() override;

private:
    void editChanged(ui::NumberEdit *edit);
    void validateEdit(ui::NumberEdit *edit);
    void setRunning(bool on);
    QString chooseFile();

    bool running_ = false;
    bool closeRequested_ = false;
};

// "Nowa pula" of the main window: the pool editor, modal over owner, freed afterwards.
void ShowPoolEditor(QWidget *owner);
