#pragma once
// The configuration dialog "Konfiguracja": the footer text of the print shop that prints
// the forms ("Stopka drukarni"), kept in the settings as StopkaDrukarni. Created for one
// use, shown modally, left only through its two buttons.
#include <QDialog>

class QLineEdit;
class QShowEvent;
class QKeyEvent;

namespace widgets {
class GlowButton;
}

class TKonfiguracjaForm : public QDialog {
    Q_OBJECT
public:
    explicit TKonfiguracjaForm(QWidget *parent = nullptr);

    QLineEdit *StopkaEdit = nullptr;
    widgets::GlowButton *OkButton = nullptr;
    widgets::GlowButton *CancelButton = nullptr;

    // Loads the stored footer into the edit.
    void FormShow();
    // Stores the footer exactly as typed and ends the dialog with 1 (OK).
    void OkButtonClick();
    // Ends the dialog with 2 (cancel), storing nothing.
    void CancelButtonClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};
