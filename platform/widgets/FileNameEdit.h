#pragma once
// An edit for a file name with a button at its right that opens a file-open dialog.
// The edit shows a hint while it is empty. The dialog's filter is given in the form
// "shown text|pattern[|shown text|pattern...]".
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace widgets {

class FileNameEdit : public QWidget {
    Q_OBJECT
public:
    explicit FileNameEdit(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void setEmptyText(const QString &hint);
    QString emptyText() const;
    void setButtonHint(const QString &hint); // "tooltip|..."
    QString buttonHint() const { return buttonHint_; }
    void setDialogTitle(const QString &title) { dialogTitle_ = title; }
    QString dialogTitle() const { return dialogTitle_; }
    void setFilter(const QString &filter) { filter_ = filter; }
    QString filter() const { return filter_; }
    void setDefaultExt(const QString &ext) { defaultExt_ = ext; }
    QString defaultExt() const { return defaultExt_; }
    void setInitialDir(const QString &dir) { initialDir_ = dir; }
    QString initialDir() const { return initialDir_; }

    QLineEdit *lineEdit() const { return edit_; }
    QToolButton *button() const { return button_; }

    // The filter in the form of the Qt file dialog.
    static QString dialogFilter(const QString &filter);

public slots:
    // Opens the dialog; a chosen file becomes the text.
    void browse();

signals:
    void textChanged(const QString &text);

private:
    QLineEdit *edit_;
    QToolButton *button_;
    QString buttonHint_;
    QString dialogTitle_;
    QString filter_;
    QString defaultExt_;
    QString initialDir_;
};

} // namespace widgets
