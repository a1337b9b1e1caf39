#include "ui/NumberEdit.h"

#include <QFocusEvent>
#include <QValidator>

namespace ui {

namespace {

qsizetype nonDigits(const QString &text)
{
    qsizetype n = 0;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            ++n;
    return n;
}

} // namespace

// Judges what typing or pasting would make of the edit's text. It is asked only about
// user input; texts set by the program pass unchecked.
class TypedDigitsValidator : public QValidator {
public:
    TypedDigitsValidator(NumberEdit *edit) : QValidator(edit), edit_(edit) {}

    State validate(QString &input, int &) const override
    {
        if (edit_->settingText_)
            return Acceptable;
        const QString &current = edit_->shown_;
        // Removing characters is always allowed, also from a text the program set.
        if (input.size() < current.size() && nonDigits(input) <= nonDigits(current))
            return Acceptable;
        if (input.size() > edit_->maxTyped() && input.size() > current.size())
            return Invalid;
        if (nonDigits(input) > nonDigits(current))
            return Invalid;
        return Acceptable;
    }

private:
    NumberEdit *edit_;
};

NumberEdit::NumberEdit(int maxTyped, QWidget *parent)
    : QLineEdit(parent), maxTyped_(maxTyped)
{
    setValidator(new TypedDigitsValidator(this));
    // The line edit has already changed its text when it asks the validator; keep the
    // text as it stood before, connected first so that it is current for everyone else.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) { shown_ = text; });
}

void NumberEdit::setText(const QString &text)
{
    settingText_ = true;
    QLineEdit::setText(text);
    settingText_ = false;
}

void NumberEdit::setInError(bool inError)
{
    if (inError == inError_)
        return;
    inError_ = inError;
    if (inError)
        setStyleSheet(QStringLiteral("QLineEdit { background-color: #d01f1f; color: white; }"));
    else
        setStyleSheet(QString());
}

void NumberEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    emit focusLost();
}

} // namespace ui
