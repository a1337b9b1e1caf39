#pragma once
// The provider editor: a modal dialog over the current row of the provider list (DM->SwCDS
// through DM->SWDS). Every input control is data-aware, so what the user types goes into
// the row; "Ok" posts the row and ends the dialog with 1, "Anuluj" (and the close box)
// cancel it and end it with 2. The caller puts the row into insert or edit state before
// showing the dialog and frees the dialog afterwards.
#include "ui/TextTools.h"
#include "widgets/ImageList.h"

#include <QDialog>
#include <functional>

class QGroupBox;
class QLabel;

namespace dataset {
class DBButton;
class DBComboBox;
class DBImageView;
class DBLineEdit;
class DBRichEdit;
} // namespace dataset

namespace widgets {
class CharacterSelector;
class FontSelector;
class FontSizeSelector;
class GlowButton;
class TextColorSelector;
} // namespace widgets

// The picture open dialog: Execute() asks for a file, in a dialog with a preview pane, and
// keeps its full path in FileName. It opens in the folder of the picture last chosen with
// it while the program runs. Tests replace the question through setChooser.
struct PictureOpenDialog {
    QString FileName;
    bool Execute(QWidget *parent);
    // Returns the chosen path, or an empty text when the user cancelled.
    using Chooser = std::function<QString(QWidget *parent)>;
    static void setChooser(Chooser chooser);
    // The dialog's list of file types: all pictures the program reads, then each format
    // under its name ("Obrazy PNG (*.png)").
    static QStringList filters();
};

class TSwiadczeniodawcaForm : public QDialog {
    Q_OBJECT
public:
    explicit TSwiadczeniodawcaForm(QWidget *parent = nullptr);
    ~TSwiadczeniodawcaForm() override;

    // Handlers.
    void FormShow();
    void AdvGlowButton1Click(); // "Wskaż plik"
    void AdvGlowButton2Click(); // "X"
    void OkButtonClick();

    // Text tools.
    void AdvOfficeCharacterSelector1Click();
    void AdvOfficeCharacterSelector2Select();
    void AdvOfficeFontSelectorSelect();
    void AdvOfficeFontSelector1Select();
    void AdvOfficeFontSizeSelectorSelect();
    void AdvOfficeFontSizeSelector1Select();
    void AdvOfficeTextColorSelectorSelect(int Index, const QColor &Item);
    void AdvOfficeTextColorSelector1Select(int Index, const QColor &Item);
    void AdvGlowButton7Click();
    void AdvGlowButton8Click();
    void AdvGlowButton9Click();

    // The values that the NFZ combo stores, in the order of its items.
    static QList<QPair<QString, QString>> NfzBranches();

    QLabel *SwiadczeniodawcaLabel = nullptr;
    dataset::DBLineEdit *SwiadczeniodawcaEdit = nullptr;
    QGroupBox *SwiadczeniodawcaGB = nullptr;
    widgets::GlowButton *AdvGlowButton1 = nullptr;
    widgets::GlowButton *AdvGlowButton2 = nullptr;
    widgets::FontSelector *AdvOfficeFontSelector = nullptr;
    widgets::FontSizeSelector *AdvOfficeFontSizeSelector = nullptr;
    widgets::GlowButton *PogrubienieButton = nullptr;
    widgets::GlowButton *AdvGlowButton3 = nullptr;
    widgets::GlowButton *PodkreslenieButton = nullptr;
    widgets::TextColorSelector *AdvOfficeTextColorSelector = nullptr;
    widgets::CharacterSelector *AdvOfficeCharacterSelector1 = nullptr;
    widgets::GlowButton *LeftButton = nullptr;
    widgets::GlowButton *CenterButton = nullptr;
    widgets::GlowButton *RightButton = nullptr;
    dataset::DBImageView *SWView = nullptr;
    dataset::DBRichEdit *SwEdit = nullptr;
    dataset::DBLineEdit *REGONEdit = nullptr;

    QGroupBox *LekarzGB = nullptr;
    widgets::FontSelector *AdvOfficeFontSelector1 = nullptr;
    widgets::FontSizeSelector *AdvOfficeFontSizeSelector1 = nullptr;
    widgets::GlowButton *AdvGlowButton9 = nullptr;
    widgets::GlowButton *AdvGlowButton8 = nullptr;
    widgets::GlowButton *AdvGlowButton7 = nullptr;
    widgets::TextColorSelector *AdvOfficeTextColorSelector1 = nullptr;
    widgets::CharacterSelector *AdvOfficeCharacterSelector2 = nullptr;
    dataset::DBRichEdit *LekarzEdit = nullptr;
    dataset::DBLineEdit *PrWykEdit = nullptr;

    dataset::DBComboBox *DomysqlnyNFZEdit = nullptr;
    dataset::DBButton *OkButton = nullptr;
    dataset::DBButton *CancelButton = nullptr;

    texttools::RichEditActions *ActionList = nullptr;
    PictureOpenDialog OD;
    widgets::ImageList IL32{QSize(32, 32)};

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    // The close box and the system's close keys: the row is cancelled as by "Anuluj".
    void reject() override;

private:
    QWidget *buildProviderGroup();
    QWidget *buildDoctorGroup();
    void bindControls();
    void suppressTooltips();
};

extern TSwiadczeniodawcaForm *SwiadczeniodawcaForm;
