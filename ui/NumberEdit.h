#pragma once
// A one-line edit for numbers: only digits can be typed, at most maxTyped() of them. The
// program may set any text (longer, or with other characters); the limits govern typing
// and pasting only, and deleting from such a text is always possible. The edit shows
// itself in the error colours (red background, white text) while setInError(true).
#include <QLineEdit>

namespace ui {

class TypedDigitsValidator;

class NumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit NumberEdit(int maxTyped, QWidget *parent = nullptr);

    int maxTyped() const { return maxTyped_; }
    // Sets the text as the program does: unchecked (hides QLineEdit::setText).
    void setText(const QString &text);
    void setInError(bool inError);
    bool inError() const { return inError_; }

signals:
    // The edit lost the keyboard focus.
    void focusLost();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    int maxTyped_;
    bool inError_ = false;
    QString shown_; // the text before the change being validated
    bool settingText_ = false;

    friend class TypedDigitsValidator;
};

} // namespace ui
