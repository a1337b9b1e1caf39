#pragma once
// Data-aware editors. Each shows one field of the current row of its DataSource and writes
// the user's input into it: the line edit and the combo at once, the rich edit and the image
// view when the dataset posts (they hold a document or a picture until then). Typing into a
// browsing dataset first switches it to edit state (when the source allows auto-edit).
#include "dataset/qt/FieldDataLink.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <functional>

namespace dataset {

// One-line text editor. Empty text is stored as NULL. Without an explicit maximum length
// it takes the field's size. validChars, when set, lists the only characters accepted.
class DBLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBLineEdit(QWidget *parent = nullptr);
    FieldDataLink *link() const { return link_; }
    void bind(DataSource *source, const QString &fieldName);
    void setValidChars(const QString &chars);
    void setExplicitMaxLength(int n) { explicitMaxLength_ = n; refresh(); }

private:
    void refresh();
    FieldDataLink *link_;
    int explicitMaxLength_ = 0;
    QString validChars_;
};

// Rich-text editor of a text column. How the document is stored in the column is given by
// a codec (the application plugs in RTF); without one the column holds plain text.
class DBRichEdit : public QTextEdit {
    Q_OBJECT
public:
    using Loader = std::function<void(QTextDocument &, const QString &)>;
    using Saver = std::function<QString(const QTextDocument &)>;

    explicit DBRichEdit(QWidget *parent = nullptr);
    FieldDataLink *link() const { return link_; }
    void bind(DataSource *source, const QString &fieldName);
    void setCodec(Loader loader, Saver saver);
    bool documentModified() const { return dirty_; }

private:
    void refresh();
    void userChanged();
    void store();
    FieldDataLink *link_;
    Loader loader_;
    Saver saver_;
    bool loading_ = false;
    bool dirty_ = false;
};

// Picture view of a blob column: shows the stored picture fitted into the view. A picture
// loaded from a file is written into the column as a BMP image as soon as the row is being
// edited (at once when it can be, else when editing starts or the row is posted), so that
// whatever is written into the column afterwards, NULL included, replaces it.
class DBImageView : public QLabel {
    Q_OBJECT
public:
    explicit DBImageView(QWidget *parent = nullptr);
    FieldDataLink *link() const { return link_; }
    void bind(DataSource *source, const QString &fieldName);
    // Loads a picture file (format from its content or name); throws core::Error when it cannot.
    void loadFromFile(const QString &path);
    const QImage &image() const { return image_; }
    // A loaded picture not yet written into the column.
    bool pictureModified() const { return dirty_; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void refresh();
    void store();
    void writePending();
    void showImage();
    FieldDataLink *link_;
    QImage image_;
    bool dirty_ = false;
};

// Drop-down list whose items each store a value in the column. A row shows the item whose
// stored value equals the column's text, or else the column's own text; only picking an item
// writes the column.
class DBComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DBComboBox(QWidget *parent = nullptr);
    FieldDataLink *link() const { return link_; }
    void bind(DataSource *source, const QString &fieldName);
    void addValueItem(const QString &shown, const QString &stored);

private:
    void refresh();
    FieldDataLink *link_;
    bool loading_ = false;
};

} // namespace dataset
