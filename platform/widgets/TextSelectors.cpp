/*
 * Implements editable combo boxes that apply an entry only on a pick from the list or on Enter
 * with a matching text, plus two drop-down buttons for colour and character. ListEditBox routes
 * both activated() and Enter to the virtual entryApplied() and then to selected(). FontSelector
 * overrides entryApplied() to refill a linked FontSizeSelector with sizesOf() the chosen family.
 * The two buttons put a grid of flat tool buttons into their menu through a QWidgetAction. Each
 * grid button calls pick(), which updates the selection and emits selected().
 */
#include "widgets/TextSelectors.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QAbstractItemView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

namespace widgets {

// --- ListEditBox ---

ListEditBox::ListEditBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    // NoInsert and the missing completer together keep typed text out of the list and stop
    // auto-completion from changing it.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr); // typing must not turn into an entry by itself
    lineEdit()->installEventFilter(this);
    // A click in the list comes through here, so the derived hook runs before selected() just as
    // it does in pickEntry().
    connect(this, &QComboBox::activated, this, [this](int) {
        entryApplied();
        emit selected();
    });
}

void ListEditBox::setEntries(const QStringList &entries)
{
    const QString text = currentText();
    // Blocking signals stops clear() and addItems() from reporting changes while the list is
    // rebuilt. The old text is then restored; the current index becomes -1 when the text is not an
    // entry, since findText() here matches case-sensitively.
    const QSignalBlocker block(this);
    clear();
    addItems(entries);
    setCurrentIndex(findText(text));
    setEditText(text);
}

QStringList ListEditBox::entries() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << itemText(i);
    return out;
}

bool ListEditBox::pickEntry(const QString &text)
{
    const int i = findText(text, Qt::MatchFixedString); // whole text, letter case ignored
    if (i < 0)
        return false;
    setCurrentIndex(i);
    // The box text takes the entry's own spelling, so typing "arial" with the entry "Arial" leaves
    // "Arial" in the box.
    setEditText(itemText(i));
    entryApplied();
    emit selected();
    return true;
}

bool ListEditBox::isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

void ListEditBox::keyPressEvent(QKeyEvent *event)
{
    // Handled before the combo box passes the key on to its line edit, whose own Enter
    // handling compares with regard to case.
    if (isEnter(event)) {
        // The key is accepted even when the text matches no entry, so Enter never reaches the base
        // class.
        pickEntry(lineEdit()->text());
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

bool ListEditBox::eventFilter(QObject *watched, QEvent *event)
{
    // Enter pressed while the line edit itself has the focus is handled the same way, and
    // returning true keeps the key from the line edit.
    if (watched == lineEdit() && event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent *>(event))) {
        pickEntry(lineEdit()->text());
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

// --- FontSelector ---

FontSelector::FontSelector(QWidget *parent) : ListEditBox(parent)
{
    setEntries(families());
}

QStringList FontSelector::families()
{
    // A family that more than one foundry supplies comes as "Name [foundry]", once per
    // foundry; the user picks the family, so each is listed once under its own name.
    QStringList out;
    for (QString family : QFontDatabase::families()) {
        // Example: "Courier [Adobe]" and "Courier [Bitstream]" both become "Courier". A name that
        // starts with " [" keeps its tag, because the tag position must be above 0.
        const qsizetype tag = family.indexOf(QLatin1String(" ["));
        if (tag > 0 && family.endsWith(QLatin1Char(']')))
            family.truncate(tag);
        // Duplicates are dropped ignoring letter case; the first spelling met is the one kept.
        if (!out.contains(family, Qt::CaseInsensitive))
            out << family;
    }
    return out;
}

void FontSelector::showPopup()
{
    // The list as wide as its longest name (and never narrower than the box).
    QAbstractItemView *list = view();
    int widest = 0;
    const QFontMetrics fm(list->font());
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(itemText(i)));
    // The 24 pixels cover the item margins; the scroll bar width is added whether or not a bar
    // shows.
    const int frame = 2 * list->frameWidth() + 24 /* item margins */;
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    // Example: a box 120 wide, a longest name of 150, a frame width of 1 and a scroll bar of 16
    // give max(120, 150 + 26 + 16) = 192.
    list->setMinimumWidth(std::max(width(), widest + frame + scrollBar));
    ListEditBox::showPopup();
}

void FontSelector::setFontSizeSelector(FontSizeSelector *sizes)
{
    sizes_ = sizes;
    // The linked box is filled at once for the font already shown.
    if (sizes_)
        sizes_->setSizes(sizesOf(currentText()));
}

QList<int> FontSelector::scalableSizes()
{
    return {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
}

QList<int> FontSelector::sizesOf(const QString &family)
{
    const QStringList installed = families();
    const bool known = std::any_of(installed.begin(), installed.end(),
                                   [&](const QString &f) { return f.compare(family, Qt::CaseInsensitive) == 0; });
    // A family is unknown when no installed family matches it ignoring case; an unknown family
    // gets the scalable list.
    if (!known || QFontDatabase::isSmoothlyScalable(family))
        return scalableSizes();
    QList<int> sizes = QFontDatabase::pointSizes(family);
    std::sort(sizes.begin(), sizes.end());
    // Sorting first lets unique() remove every duplicate. Non-positive sizes are then dropped, and
    // an empty result falls back to the scalable list. Example: {12, 8, 12, 0} becomes {8, 12}.
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    sizes.removeIf([](int s) { return s <= 0; });
    return sizes.isEmpty() ? scalableSizes() : sizes;
}

void FontSelector::entryApplied()
{
    if (sizes_)
        sizes_->setSizes(sizesOf(currentText()));
}

// --- FontSizeSelector ---

FontSizeSelector::FontSizeSelector(QWidget *parent) : ListEditBox(parent)
{
    // The box starts with the scalable list until a linked font box calls setSizes().
    setSizes(FontSelector::scalableSizes());
}

void FontSizeSelector::setSizes(const QList<int> &sizes)
{
    QStringList texts;
    for (int s : sizes)
        texts << QString::number(s);
    setEntries(texts);
}

// --- TextColorSelector ---

namespace {

struct NamedColor {
    const char *hint;
    QRgb rgb;
};
// Index 0 is the automatic entry (black); indexes 1 to 16 fill the drop-down grid in this order.
const NamedColor kColors[] = {
    {"Color", 0x000000},   {"Black", 0x000000}, {"Gray", 0x808080},   {"Maroon", 0x800000}, {"Olive", 0x808000},
    {"Green", 0x008000},   {"Teal", 0x008080},  {"Navy", 0x000080},   {"Purple", 0x800080}, {"White", 0xffffff},
    {"Silver", 0xc0c0c0},  {"Red", 0xff0000},   {"Yellow", 0xffff00}, {"Lime", 0x00ff00},   {"Aqua", 0x00ffff},
    {"Blue", 0x0000ff},    {"Fuchsia", 0xff00ff},
};

QIcon swatchIcon(const QColor &c, const QSize &size)
{
    QPixmap pm(size);
    pm.fill(c);
    QPainter p(&pm);
    p.setPen(QColor(0x80, 0x80, 0x80));
    // The grey frame is drawn inside the pixmap, so a white swatch still shows its edge.
    p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    return QIcon(pm);
}

QToolButton *dropDownButton(QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

TextColorSelector::TextColorSelector(QWidget *parent) : QToolButton(parent), menu_(new QMenu(this))
{
    // With MenuButtonPopup the main part acts as a plain button, and only the arrow opens the
    // menu.
    setPopupMode(QToolButton::MenuButtonPopup);
    setFocusPolicy(Qt::NoFocus);
    setMenu(menu_);

    // The panel has no parent here; setDefaultWidget() hands it over to the action.
    auto *panel = new QWidget;
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(3, 3, 3, 3);
    col->setSpacing(3);
    auto *automatic = dropDownButton(panel);
    automatic->setText(QStringLiteral("Automatic"));
    automatic->setToolTip(QString::fromLatin1(kColors[0].hint));
    automatic->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    automatic->setIcon(swatchIcon(colorAt(0), QSize(12, 12)));
    automatic->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(automatic, &QToolButton::clicked, this, [this] { pick(0); });
    col->addWidget(automatic);
    auto *grid = new QGridLayout;
    grid->setSpacing(2);
    // Entries 1 to 16 fill two rows of eight; for example, entry 9 goes to row 1, column 0.
    for (int i = 1; i < colorCount(); ++i) {
        auto *b = dropDownButton(panel);
        b->setIcon(swatchIcon(colorAt(i), QSize(13, 13)));
        b->setToolTip(hintAt(i));
        connect(b, &QToolButton::clicked, this, [this, i] { pick(i); });
        grid->addWidget(b, (i - 1) / 8, (i - 1) % 8);
    }
    col->addLayout(grid);
    auto *action = new QWidgetAction(menu_);
    action->setDefaultWidget(panel);
    menu_->addAction(action);
    updateIcon();
}

QColor TextColorSelector::colorAt(int index)
{
    // Out-of-range indexes are clamped: -3 yields entry 0 and 40 yields entry 16.
    return QColor(kColors[qBound(0, index, colorCount() - 1)].rgb);
}

QString TextColorSelector::hintAt(int index)
{
    return QString::fromLatin1(kColors[qBound(0, index, colorCount() - 1)].hint);
}

void TextColorSelector::setSelectedColor(const QColor &c)
{
    selected_ = c;
    updateIcon();
}

void TextColorSelector::pick(int index)
{
    // Unlike colorAt(), pick() ignores an out-of-range index instead of clamping it.
    if (index < 0 || index >= colorCount())
        return;
    setSelectedColor(colorAt(index));
    // selected_ is set before the signal, so receivers that read selectedColor() see the new
    // colour.
    emit selected(index, selected_);
}

void TextColorSelector::updateIcon()
{
    // A letter "A" over a bar of the selected colour.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(palette().color(QPalette::ButtonText));
    // The letter fills the top rows, nudged up one pixel, and the colour bar covers rows 12 to 15.
    p.drawText(QRect(0, -1, 16, 13), Qt::AlignCenter, QStringLiteral("A"));
    p.fillRect(QRect(1, 12, 14, 4), selected_);
    p.end();
    setIcon(QIcon(pm));
}

// --- CharacterSelector ---

namespace {

// What a button shows for a character: control characters as their code.
QString faceOf(QChar c)
{
    if (c.isNull())
        return {};
    if (c.category() == QChar::Other_Control)
        return QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
    return QString(c);
}

} // namespace

CharacterSelector::CharacterSelector(QWidget *parent) : QToolButton(parent), menu_(new QMenu(this))
{
    setPopupMode(QToolButton::MenuButtonPopup);
    setFocusPolicy(Qt::NoFocus);
    setMenu(menu_);
}

void CharacterSelector::setCharacters(const QString &chars, int buttonsPerRow)
{
    chars_ = chars;
    perRow_ = qMax(1, buttonsPerRow);
    // A character chosen earlier is kept even if it is missing from the new set; only an empty
    // selection takes the first character.
    if (selected_.isNull() && !chars_.isEmpty())
        setSelectedChar(chars_.at(0));
    // rebuild() clears the menu first, which deletes the menu's old action and, with it, the old
    // panel and its buttons.
    rebuild();
}

void CharacterSelector::setSelectedChar(QChar c)
{
    selected_ = c;
    setText(faceOf(c));
}

void CharacterSelector::pick(int index)
{
    if (index < 0 || index >= chars_.size())
        return;
    setSelectedChar(chars_.at(index));
    emit selected();
}

void CharacterSelector::rebuild()
{
    menu_->clear();
    auto *panel = new QWidget;
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(2);
    for (int i = 0; i < chars_.size(); ++i) {
        auto *b = dropDownButton(panel);
        b->setText(faceOf(chars_.at(i)));
        b->setFixedSize(22, 22);
        connect(b, &QToolButton::clicked, this, [this, i] { pick(i); });
        // perRow_ is at least 1, so the division is defined. With 10 per row, index 22 lands at
        // row 2, column 2.
        grid->addWidget(b, i / perRow_, i % perRow_);
    }
    auto *action = new QWidgetAction(menu_);
    action->setDefaultWidget(panel);
    menu_->addAction(action);
}

} // namespace widgets
