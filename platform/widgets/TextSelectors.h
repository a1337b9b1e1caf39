#pragma once
// Office-style text selectors for a row of formatting tools above a rich-text editor:
// a font box, a font-size box, a text-colour button and a special-character button.
// The font and size boxes are edits with a drop-down list: an entry is applied (selected()
// fires) only when the user picks it in the list or presses Enter while the box's text
// equals an entry (letter case ignored; the box then shows the entry as the list spells it).
// Typing alone applies nothing. The colour and character buttons open a drop-down that
// stays open after a pick; a pick fires selected().
#include <QColor>
#include <QComboBox>
#include <QToolButton>

class QMenu;

namespace widgets {

// Common behaviour of the font and size boxes.
class ListEditBox : public QComboBox {
    Q_OBJECT
public:
    explicit ListEditBox(QWidget *parent = nullptr);
    // Replaces the list, keeping the box's text.
    void setEntries(const QStringList &entries);
    QStringList entries() const;
    // Picks the entry as a click in the list does (no-op for a text that is not an entry).
    bool pickEntry(const QString &text);

signals:
    void selected();

protected:
    // Enter reaches the box itself while it has the focus (its line edit proxies the focus
    // to it) and reaches the line edit when that is focused directly: both end in pickEntry.
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    virtual void entryApplied() {}

private:
    static bool isEnter(const QKeyEvent *event);
};

class FontSizeSelector;

// The installed fonts of every kind. A linked size box gets the sizes of each chosen font.
class FontSelector : public ListEditBox {
    Q_OBJECT
public:
    explicit FontSelector(QWidget *parent = nullptr);
    void setFontSizeSelector(FontSizeSelector *sizes);
    // The sizes offered for a font: the usual list 8 to 72 for a scalable font (and for a
    // font that is not installed); otherwise the font's own whole point sizes, ascending.
    static QList<int> sizesOf(const QString &family);
    static QList<int> scalableSizes();
    // The installed families, each once, without foundry tags.
    static QStringList families();

    void showPopup() override;

protected:
    void entryApplied() override;

private:
    FontSizeSelector *sizes_ = nullptr;
};

class FontSizeSelector : public ListEditBox {
    Q_OBJECT
public:
    explicit FontSizeSelector(QWidget *parent = nullptr);
    void setSizes(const QList<int> &sizes);
};

// A button with a drop-down of an "Automatic" button (black) and sixteen colour swatches.
class TextColorSelector : public QToolButton {
    Q_OBJECT
public:
    explicit TextColorSelector(QWidget *parent = nullptr);
    QColor selectedColor() const { return selected_; }
    void setSelectedColor(const QColor &c);
    // The drop-down's entries: 0 is "Automatic", 1-16 the swatches.
    static int colorCount() { return 17; }
    static QColor colorAt(int index);
    static QString hintAt(int index);
    // Picks an entry as a click in the drop-down does.
    void pick(int index);
    QMenu *dropDown() const { return menu_; }

signals:
    void selected(int index, const QColor &color);

private:
    void updateIcon();
    QMenu *menu_;
    QColor selected_ = Qt::black;
};

// A button with a drop-down of characters in rows; its face shows the selected character.
// clicked() (the button's face) and selected() (a pick) both leave selectedChar() current.
class CharacterSelector : public QToolButton {
    Q_OBJECT
public:
    explicit CharacterSelector(QWidget *parent = nullptr);
    void setCharacters(const QString &chars, int buttonsPerRow);
    QString characters() const { return chars_; }
    QChar selectedChar() const { return selected_; }
    void setSelectedChar(QChar c);
    void pick(int index);
    QMenu *dropDown() const { return menu_; }

signals:
    void selected();

private:
    void rebuild();
    QMenu *menu_;
    QString chars_;
    int perRow_ = 10;
    QChar selected_;
};

} // namespace widgets
