#pragma once
// A modeless find dialog for a grid (any QAbstractItemView over a table model). It asks for
// a text, a direction (forward/backward, by rows or by columns), a scope (all cells, the
// current row, the current column, the selected cells) and options (letter case, whole
// words, match from the first character, ignore HTML tags, fixed cells, wildcards * and ?),
// and makes the first matching cell after the current one the view's current cell. The
// dialog carries no texts of its own: the owner sets them all through Texts.
#include <QDialog>
#include <QPointer>
#include <QRegularExpression>
#include <functional>

class QAbstractItemView;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace widgets {

class FindDialog : public QDialog {
    Q_OBJECT
public:
    struct Texts {
        QString caption, textToFind;
        QString direction, dirForwardRows, dirForwardColumns, dirBackwardRows, dirBackwardColumns;
        QString scope, scopeAll, scopeCurrentRow, scopeCurrentColumn, scopeSelected;
        QString options, optionCase, optionWholeWords, optionMatchFirst, optionIgnoreHtml, optionFixedCells,
            optionWildcards;
        QString ok, cancel;
        QString notFound, noMoreFound;
    };
    enum class Direction { ForwardRows, ForwardColumns, BackwardRows, BackwardColumns };
    enum class Scope { All, CurrentRow, CurrentColumn, Selected };

    explicit FindDialog(QAbstractItemView *view, QWidget *parent = nullptr);

    void setTexts(const Texts &texts);
    const Texts &texts() const { return texts_; }
    // Shows the messages (not found, no more found); by default an information box.
    void setMessageFunction(std::function<void(const QString &text, const QString &caption)> f)
    {
        message_ = std::move(f);
    }
    void setDialogWidth(int width);

    // Shows the dialog without blocking its owner and gives it the focus.
    void execute();

    // What the dialog fields hold; also settable, for the owner and for tests.
    QLineEdit *textEdit() const { return textEdit_; }
    void setDirection(Direction d);
    Direction direction() const;
    void setScope(Scope s);
    Scope scope() const;
    QCheckBox *caseBox() const { return caseBox_; }
    QCheckBox *wholeWordsBox() const { return wholeWordsBox_; }
    QCheckBox *matchFirstBox() const { return matchFirstBox_; }
    QCheckBox *ignoreHtmlBox() const { return ignoreHtmlBox_; }
    QCheckBox *fixedCellsBox() const { return fixedCellsBox_; }
    QCheckBox *wildcardsBox() const { return wildcardsBox_; }
    QPushButton *okButton() const { return okButton_; }
    QPushButton *cancelButton() const { return cancelButton_; }

    // One search as "Ok" runs it: true when a cell was found and made current.
    bool findNext();
    // Whether a cell's text matches the text and options now set.
    bool matches(const QString &cellText) const;

private:
    void applyTexts();
    QList<QPair<int, int>> cellsInOrder() const;
    // The text and options now set as one expression.
    QRegularExpression searchPattern() const;
    bool matches(const QRegularExpression &re, const QString &cellText) const;

    QPointer<QAbstractItemView> view_;
    Texts texts_;
    std::function<void(const QString &, const QString &)> message_;
    QLabel *textLabel_;
    QLineEdit *textEdit_;
    QGroupBox *directionBox_, *scopeBox_, *optionsBox_;
    QButtonGroup *directionGroup_, *scopeGroup_;
    QRadioButton *dirRadio_[4];
    QRadioButton *scopeRadio_[4];
    QCheckBox *caseBox_, *wholeWordsBox_, *matchFirstBox_, *ignoreHtmlBox_, *fixedCellsBox_, *wildcardsBox_;
    QPushButton *okButton_, *cancelButton_;
    // The last cell found, and the search it was found by; a changed text starts anew.
    int lastRow_ = -1, lastColumn_ = -1;
    QString lastText_;
};

} // namespace widgets
