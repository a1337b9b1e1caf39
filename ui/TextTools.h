#pragma once
// Formatting of the provider editor's two text blocks. Helpers that change the format of
// a block's selection (or, with no selection, of the text typed next at the caret), and
// the six standard text actions (bold, italic, underline, align left/centre/right) that
// act on whichever block has the keyboard focus.
#include <QAction>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTextEdit>

namespace texttools {

enum class Style { Bold, Italic, Underline };

bool hasStyle(const QTextEdit *edit, Style style);
void setStyle(QTextEdit *edit, Style style, bool on);
void setFontName(QTextEdit *edit, const QString &family);
void setFontSize(QTextEdit *edit, int points);
void setColor(QTextEdit *edit, const QColor &color);
// Replaces the selection by the text, or inserts it at the caret.
void insertText(QTextEdit *edit, const QString &text);

// The standard text actions over a set of blocks. The target is the block with the keyboard
// focus; with no block focused every action is disabled. Style actions toggle; alignment
// actions set. Each is shown checked while the focused block's selection (or current
// paragraph) has its style (or alignment).
class RichEditActions : public QObject {
    Q_OBJECT
public:
    explicit RichEditActions(QWidget *owner);
    void addBlock(QTextEdit *edit);
    QTextEdit *target() const;
    void update();

    QAction *RichEditBold1;
    QAction *RichEditItalic1;
    QAction *RichEditUnderline1;
    QAction *RichEditAlignLeft1;
    QAction *RichEditAlignRight1;
    QAction *RichEditAlignCenter1;

private:
    QAction *make(const QString &caption, const QString &hint, const QKeySequence &shortcut);
    void toggle(Style style);
    void align(Qt::Alignment a);
    QWidget *owner_;
    QList<QPointer<QTextEdit>> blocks_;
};

} // namespace texttools
