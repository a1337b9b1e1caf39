/*
 * Provides a non-modal find dialog that searches the cells of an item view's model for the typed
 * text. The options build one regular expression. cellsInOrder lists the cells of the chosen scope
 * in the chosen direction, and findNext tests them from just after the last cell found. findNext
 * makes the first match the view's current cell and reports a failed search through the message_
 * callback. The widgets get their texts only from setTexts.
 */
#include "widgets/FindDialog.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

namespace widgets {

FindDialog::FindDialog(QAbstractItemView *view, QWidget *parent)
    : QDialog(parent), view_(view)
{
    setModal(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // By default, a failed search shows an information box parented to the dialog.
    message_ = [this](const QString &text, const QString &caption) {
        QMessageBox::information(this, caption, text);
    };

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    textLabel_ = new QLabel;
    textEdit_ = new QLineEdit;
    textLabel_->setBuddy(textEdit_);
    auto *textRow = new QHBoxLayout;
    textRow->addWidget(textLabel_);
    textRow->addWidget(textEdit_, 1);
    root->addLayout(textRow);

    auto *groups = new QGridLayout;
    groups->setSpacing(4);
    directionBox_ = new QGroupBox;
    directionGroup_ = new QButtonGroup(this);
    auto *dirLayout = new QVBoxLayout(directionBox_);
    dirLayout->setContentsMargins(6, 4, 6, 4);
    for (int i = 0; i < 4; ++i) {
        dirRadio_[i] = new QRadioButton;
        // Button ids 0 to 3 are the Direction and Scope values; direction(), scope() and the
        // setters rely on this.
        directionGroup_->addButton(dirRadio_[i], i);
        dirLayout->addWidget(dirRadio_[i]);
    }
    dirRadio_[0]->setChecked(true);

    scopeBox_ = new QGroupBox;
    scopeGroup_ = new QButtonGroup(this);
    auto *scopeLayout = new QVBoxLayout(scopeBox_);
    scopeLayout->setContentsMargins(6, 4, 6, 4);
    for (int i = 0; i < 4; ++i) {
        scopeRadio_[i] = new QRadioButton;
        scopeGroup_->addButton(scopeRadio_[i], i);
        scopeLayout->addWidget(scopeRadio_[i]);
    }
    scopeRadio_[0]->setChecked(true);

    optionsBox_ = new QGroupBox;
    auto *optLayout = new QGridLayout(optionsBox_);
    optLayout->setContentsMargins(6, 4, 6, 4);
    caseBox_ = new QCheckBox;
    wholeWordsBox_ = new QCheckBox;
    matchFirstBox_ = new QCheckBox;
    ignoreHtmlBox_ = new QCheckBox;
    fixedCellsBox_ = new QCheckBox;
    wildcardsBox_ = new QCheckBox;
    const QList<QCheckBox *> boxes{caseBox_, wholeWordsBox_, matchFirstBox_, ignoreHtmlBox_, fixedCellsBox_, wildcardsBox_};
    // The boxes fill two columns of three: case, whole words and match first in the first column,
    // the rest in the second.
    for (int i = 0; i < boxes.size(); ++i)
        optLayout->addWidget(boxes[i], i % 3, i / 3);

    groups->addWidget(directionBox_, 0, 0);
    groups->addWidget(scopeBox_, 0, 1);
    groups->addWidget(optionsBox_, 1, 0, 1, 2);
    root->addLayout(groups);

    okButton_ = new QPushButton;
    cancelButton_ = new QPushButton;
    okButton_->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    root->addLayout(buttons);

    // The result of findNext is not used here, because a failed search reports itself through
    // message_.
    connect(okButton_, &QPushButton::clicked, this, [this] { findNext(); });
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void FindDialog::setTexts(const Texts &texts)
{
    texts_ = texts;
    applyTexts();
}

void FindDialog::applyTexts()
{
    setWindowTitle(texts_.caption);
    textLabel_->setText(texts_.textToFind);
    directionBox_->setTitle(texts_.direction);
    dirRadio_[0]->setText(texts_.dirForwardRows);
    dirRadio_[1]->setText(texts_.dirForwardColumns);
    dirRadio_[2]->setText(texts_.dirBackwardRows);
    dirRadio_[3]->setText(texts_.dirBackwardColumns);
    scopeBox_->setTitle(texts_.scope);
    scopeRadio_[0]->setText(texts_.scopeAll);
    scopeRadio_[1]->setText(texts_.scopeCurrentRow);
    scopeRadio_[2]->setText(texts_.scopeCurrentColumn);
    scopeRadio_[3]->setText(texts_.scopeSelected);
    optionsBox_->setTitle(texts_.options);
    caseBox_->setText(texts_.optionCase);
    wholeWordsBox_->setText(texts_.optionWholeWords);
    matchFirstBox_->setText(texts_.optionMatchFirst);
    ignoreHtmlBox_->setText(texts_.optionIgnoreHtml);
    fixedCellsBox_->setText(texts_.optionFixedCells);
    wildcardsBox_->setText(texts_.optionWildcards);
    okButton_->setText(texts_.ok);
    cancelButton_->setText(texts_.cancel);
}

void FindDialog::setDialogWidth(int width)
{
    // The dialog keeps the height the layout asks for and takes only the new width.
    resize(width, sizeHint().height());
}

void FindDialog::execute()
{
    show();
    raise();
    activateWindow();
    textEdit_->setFocus();
    // Selecting the old text lets the user replace it by typing a new search text.
    textEdit_->selectAll();
}

void FindDialog::setDirection(Direction d)
{
    dirRadio_[int(d)]->setChecked(true);
}

FindDialog::Direction FindDialog::direction() const
{
    // checkedId gives -1 when no button is checked, and that maps to the first value.
    return Direction(qMax(0, directionGroup_->checkedId()));
}

void FindDialog::setScope(Scope s)
{
    scopeRadio_[int(s)]->setChecked(true);
}

FindDialog::Scope FindDialog::scope() const
{
    return Scope(qMax(0, scopeGroup_->checkedId()));
}

QRegularExpression FindDialog::searchPattern() const
{
    const QString key = textEdit_->text();
    // An empty key gives an expression with no pattern, which matches() treats as finding nothing.
    if (key.isEmpty())
        return {};
    QString pattern = wildcardsBox_->isChecked()
        ? QRegularExpression::wildcardToRegularExpression(key, QRegularExpression::UnanchoredWildcardConversion)
        : QRegularExpression::escape(key);
    if (wholeWordsBox_->isChecked())
        pattern = QStringLiteral("(?<!\\w)(?:%1)(?!\\w)").arg(pattern);
    if (matchFirstBox_->isChecked())
        pattern = QStringLiteral("^(?:%1)").arg(pattern);
    QRegularExpression::PatternOptions opts = QRegularExpression::UseUnicodePropertiesOption;
    if (!caseBox_->isChecked())
        opts |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(pattern, opts);
}

bool FindDialog::matches(const QRegularExpression &re, const QString &cellText) const
{
    if (re.pattern().isEmpty() || !re.isValid()) // no text finds nothing
        return false;
    if (ignoreHtmlBox_->isChecked())
        return re.match(QTextDocumentFragment::fromHtml(cellText).toPlainText()).hasMatch();
    return re.match(cellText).hasMatch();
}

bool FindDialog::matches(const QString &cellText) const
{
    return matches(searchPattern(), cellText);
}

QList<QPair<int, int>> FindDialog::cellsInOrder() const
{
    QList<QPair<int, int>> cells;
    const QAbstractItemModel *model = view_ ? view_->model() : nullptr;
    if (!model)
        return cells;
    const int rows = model->rowCount();
    const int cols = model->columnCount();
    const QModelIndex current = view_->currentIndex();
    const Direction dir = direction();
    const bool byColumns = dir == Direction::ForwardColumns || dir == Direction::BackwardColumns;

    // The scope is read for each cell. CurrentRow and CurrentColumn give no cells while the view
    // has no current index.
    auto inScope = [&](int r, int c) {
        switch (scope()) {
        case Scope::All:
            return true;
        case Scope::CurrentRow:
            return current.isValid() && r == current.row();
        case Scope::CurrentColumn:
            return current.isValid() && c == current.column();
        case Scope::Selected:
            return view_->selectionModel() && view_->selectionModel()->isSelected(model->index(r, c));
        }
        return false;
    };
    if (byColumns) {
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r)
                if (inScope(r, c))
                    cells.append({r, c});
    } else {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                if (inScope(r, c))
                    cells.append({r, c});
    }
    // The backward orders are the forward lists reversed. Example: in a 2 by 2 grid,
    // ForwardColumns gives (0,0), (1,0), (0,1), (1,1), and BackwardRows gives (1,1), (1,0), (0,1),
    // (0,0).
    if (dir == Direction::BackwardRows || dir == Direction::BackwardColumns)
        std::reverse(cells.begin(), cells.end());
    return cells;
}

bool FindDialog::findNext()
{
    if (!view_ || !view_->model())
        return false;
    const QString key = textEdit_->text();
    // A new text searches from the start; the same text goes on after the cell found last.
    const bool again = key == lastText_ && lastRow_ >= 0;
    const QList<QPair<int, int>> cells = cellsInOrder();
    qsizetype start = 0;
    if (again) {
        // The last cell is looked up in the current order, so a change of direction or scope
        // continues from it. If that cell has left the scope, the search starts from the first
        // cell.
        const qsizetype at = cells.indexOf(QPair<int, int>(lastRow_, lastColumn_));
        start = at < 0 ? 0 : at + 1;
    }
    const QAbstractItemModel *model = view_->model();
    const QRegularExpression re = searchPattern(); // built once for all the cells
    for (qsizetype i = start; i < cells.size(); ++i) {
        const QModelIndex idx = model->index(cells[i].first, cells[i].second);
        // Cells are compared by their display text.
        if (matches(re, model->data(idx, Qt::DisplayRole).toString())) {
            lastText_ = key;
            lastRow_ = idx.row();
            lastColumn_ = idx.column();
            // A hit affects the view only by becoming its current cell and being scrolled into
            // view.
            view_->setCurrentIndex(idx);
            view_->scrollTo(idx);
            return true;
        }
    }
    // A search that continued past an earlier match reports noMoreFound; a fresh search reports
    // notFound.
    if (message_)
        message_(again ? texts_.noMoreFound : texts_.notFound, texts_.caption);
    lastText_ = key;
    // Clearing the last cell makes the next press with the same text start again from the first
    // cell.
    lastRow_ = lastColumn_ = -1;
    return false;
}

} // namespace widgets
