/*
 * Applies character formatting to a QTextEdit and keeps six checkable format actions in step with
 * whichever registered block has the focus. The set* helpers merge a format holding one property
 * into the selection, or into the format for text typed next, and hasStyle reads a style back.
 * RichEditActions finds its target from the focus widget, enables its actions only when there is
 * one, and refreshes their checks on focus changes and on each block's cursor, format and
 * selection signals.
 */
#include "ui/TextTools.h"

#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextCursor>

namespace texttools {

namespace {

// A format with only the one property set, so merging it leaves font, size and colour alone. Bold
// off sets Normal weight.
QTextCharFormat styleFormat(Style style, bool on)
{
    QTextCharFormat f;
    switch (style) {
    case Style::Bold: f.setFontWeight(on ? QFont::Bold : QFont::Normal); break;
    case Style::Italic: f.setFontItalic(on); break;
    case Style::Underline: f.setFontUnderline(on); break;
    }
    return f;
}

bool formatHas(const QTextCharFormat &f, Style style)
{
    switch (style) {
    // Any weight from Bold upward counts, so ExtraBold and Black count too, while DemiBold does
    // not.
    case Style::Bold: return f.fontWeight() >= QFont::Bold;
    case Style::Italic: return f.fontItalic();
    case Style::Underline: return f.fontUnderline();
    }
    return false;
}

// The alignment the caret's paragraph is shown with: its own, or else the block's default.
Qt::Alignment paragraphAlignment(const QTextEdit *edit)
{
    const QTextBlockFormat f = edit->textCursor().blockFormat();
    const Qt::Alignment a =
        f.hasProperty(QTextFormat::BlockAlignment) ? f.alignment() : edit->document()->defaultTextOption().alignment();
    // Vertical bits are masked off, so the checks in update compare horizontal alignment only.
    return a & Qt::AlignHorizontal_Mask;
}

} // namespace

bool hasStyle(const QTextEdit *edit, Style style)
{
    // With a selection, the selection holds a style only when all of its text has it,
    // whichever way it was selected; without one, the format typed next at the caret counts.
    const QTextCursor c = edit->textCursor();
    if (!c.hasSelection())
        return formatHas(edit->currentCharFormat(), style);
    const int start = c.selectionStart();
    const int end = c.selectionEnd();
    const QTextDocument *doc = edit->document();
    bool any = false;
    // Walks the blocks from the one that holds `start` while they begin before `end`, testing each
    // fragment that overlaps [start, end). Example: a selection 3..7 over a bold fragment [0,5)
    // and a plain one [5,10) overlaps the plain one, so the result is false.
    for (QTextBlock b = doc->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            // A fragment that ends at `start` or begins at `end` only touches the selection and is
            // skipped.
            if (frag.position() + frag.length() <= start || frag.position() >= end)
                continue;
            if (!formatHas(frag.charFormat(), style))
                return false;
            any = true;
        }
    }
    // A selection of paragraph breaks only holds no text: the caret's format counts.
    return any || formatHas(edit->currentCharFormat(), style);
}

void setStyle(QTextEdit *edit, Style style, bool on)
{
    edit->mergeCurrentCharFormat(styleFormat(style, on));
}

void setFontName(QTextEdit *edit, const QString &family)
{
    QTextCharFormat f;
    f.setFontFamilies({family});
    edit->mergeCurrentCharFormat(f);
}

void setFontSize(QTextEdit *edit, int points)
{
    QTextCharFormat f;
    f.setFontPointSize(points);
    edit->mergeCurrentCharFormat(f);
}

void setColor(QTextEdit *edit, const QColor &color)
{
    QTextCharFormat f;
    f.setForeground(color);
    edit->mergeCurrentCharFormat(f);
}

void insertText(QTextEdit *edit, const QString &text)
{
    QTextCursor c = edit->textCursor();
    // Inserting with the caret's format replaces any selection. Writing the cursor back leaves the
    // caret after the inserted text.
    c.insertText(text, edit->currentCharFormat());
    edit->setTextCursor(c);
}

RichEditActions::RichEditActions(QWidget *owner) : QObject(owner), owner_(owner)
{
    RichEditBold1 = make(QStringLiteral("Pogru&bienie"), QStringLiteral("Pogrubienie"), QKeySequence(Qt::CTRL | Qt::Key_B));
    RichEditItalic1 = make(QStringLiteral("Pochylen&ie"), QStringLiteral("Pochylenie"), QKeySequence(Qt::CTRL | Qt::Key_I));
    RichEditUnderline1 = make(QStringLiteral("Podkreślenie"), QStringLiteral("Podkreślenie"), QKeySequence(Qt::CTRL | Qt::Key_U));
    RichEditAlignLeft1 = make(QStringLiteral("Align &Left"), QStringLiteral("Align Left|Aligns text at the left indent"), {});
    RichEditAlignRight1 = make(QStringLiteral("Align &Right"), QStringLiteral("Align Right|Aligns text at the right indent"), {});
    RichEditAlignCenter1 = make(QStringLiteral("&Center"), QStringLiteral("Center|Centers text between margins"), {});
    connect(RichEditBold1, &QAction::triggered, this, [this] { toggle(Style::Bold); });
    connect(RichEditItalic1, &QAction::triggered, this, [this] { toggle(Style::Italic); });
    connect(RichEditUnderline1, &QAction::triggered, this, [this] { toggle(Style::Underline); });
    connect(RichEditAlignLeft1, &QAction::triggered, this, [this] { align(Qt::AlignLeft); });
    connect(RichEditAlignRight1, &QAction::triggered, this, [this] { align(Qt::AlignRight); });
    connect(RichEditAlignCenter1, &QAction::triggered, this, [this] { align(Qt::AlignHCenter); });
    // Brought up to date whenever the focus moves; the blocks report their own changes.
    connect(qApp, &QApplication::focusChanged, this, [this] { update(); });
    update();
}

QAction *RichEditActions::make(const QString &caption, const QString &hint, const QKeySequence &shortcut)
{
    auto *a = new QAction(caption, owner_);
    a->setCheckable(true);
    // The hint is split at '|': the part before it becomes the tooltip, the part after it the
    // status tip. A hint without '|' becomes the whole tooltip and leaves the status tip empty.
    a->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
    a->setStatusTip(hint.section(QLatin1Char('|'), 1));
    a->setProperty("category", QStringLiteral("Format"));
    a->setProperty("hint", hint);
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        owner_->addAction(a);
    }
    return a;
}

void RichEditActions::addBlock(QTextEdit *edit)
{
    blocks_.append(edit);
    connect(edit, &QTextEdit::cursorPositionChanged, this, &RichEditActions::update);
    connect(edit, &QTextEdit::currentCharFormatChanged, this, &RichEditActions::update);
    connect(edit, &QTextEdit::selectionChanged, this, &RichEditActions::update);
    update();
}

QTextEdit *RichEditActions::target() const
{
    // Returns the first registered block that is, or contains, the focus widget. Entries that test
    // null are skipped.
    QWidget *focus = QApplication::focusWidget();
    for (const auto &b : blocks_)
        if (b && (focus == b || (focus && b->isAncestorOf(focus))))
            return b;
    return nullptr;
}

void RichEditActions::update()
{
    QTextEdit *t = target();
    const QList<QAction *> all{RichEditBold1, RichEditItalic1, RichEditUnderline1,
                               RichEditAlignLeft1, RichEditAlignRight1, RichEditAlignCenter1};
    for (QAction *a : all)
        a->setEnabled(t != nullptr);
    const Qt::Alignment al = t ? paragraphAlignment(t) : Qt::Alignment();
    RichEditBold1->setChecked(t && hasStyle(t, Style::Bold));
    RichEditItalic1->setChecked(t && hasStyle(t, Style::Italic));
    RichEditUnderline1->setChecked(t && hasStyle(t, Style::Underline));
    // Checked only when the left bit is set and the justify bit is not. AlignLeft checks it;
    // AlignJustify does not.
    RichEditAlignLeft1->setChecked(t && (al & (Qt::AlignLeft | Qt::AlignJustify)) == Qt::AlignLeft);
    RichEditAlignRight1->setChecked(t && (al & Qt::AlignRight));
    RichEditAlignCenter1->setChecked(t && (al & Qt::AlignHCenter));
}

void RichEditActions::toggle(Style style)
{
    QTextEdit *t = target();
    if (!t)
        return;
    // Flips based on hasStyle. A partly bold selection counts as not bold, so it becomes bold
    // throughout.
    setStyle(t, style, !hasStyle(t, style));
    update();
}

void RichEditActions::align(Qt::Alignment a)
{
    QTextEdit *t = target();
    if (!t)
        return;
    // setAlignment sets the alignment of every paragraph touched by the caret or the selection.
    t->setAlignment(a);
    update();
}

} // namespace texttools
