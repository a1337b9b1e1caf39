/*
 * Implements the data-aware editors, each wired to a FieldDataLink. valueChanged reloads the
 * widget from the field, editingChanged updates its read-only state, and user input goes back
 * through link_->write. The line edit and the combo write on each edit or pick and reload when the
 * write fails. The rich edit and the image view keep a dirty flag and write when the link emits
 * updateRecordRequested. Writes started by the user run through guardAction so that errors stay
 * out of Qt's event loop.
 */
#include "dataset/qt/DBEdits.h"

#include "dataset/qt/ActionGuard.h"

#include <QBuffer>
#include <QImageReader>
#include <QValidator>

namespace dataset {

namespace {

// Accepts input only when each character appears in chars_; an empty input is Acceptable, so the
// editor can still be cleared.
class CharsValidator : public QValidator {
public:
    CharsValidator(QString chars, QObject *parent) : QValidator(parent), chars_(std::move(chars)) {}
    State validate(QString &input, int &) const override
    {
        for (QChar c : input)
            if (!chars_.contains(c))
                return Invalid;
        return Acceptable;
    }

private:
    QString chars_;
};

} // namespace

// --- DBLineEdit ---

DBLineEdit::DBLineEdit(QWidget *parent) : QLineEdit(parent), link_(new FieldDataLink(this))
{
    connect(link_, &FieldDataLink::valueChanged, this, &DBLineEdit::refresh);
    connect(link_, &FieldDataLink::editingChanged, this, [this] { setReadOnly(!link_->canWrite()); });
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Empty text is written as NULL; when the write throws, refresh puts the field's current
        // text back into the editor.
        if (!guardAction([&] { link_->write(text.isEmpty() ? QVariant() : QVariant(text)); }))
            refresh();
    });
}

void DBLineEdit::bind(DataSource *source, const QString &fieldName)
{
    link_->setFieldName(fieldName);
    link_->setDataSource(source);
}

void DBLineEdit::setValidChars(const QString &chars)
{
    validChars_ = chars;
    setValidator(chars.isEmpty() ? nullptr : new CharsValidator(chars, this));
}

void DBLineEdit::refresh()
{
    Field *f = link_->field();
    // An explicit length wins, then a String field's size, else 32767; for example, a String field
    // of size 30 with no explicit length gives 30.
    const int max = explicitMaxLength_ > 0 ? explicitMaxLength_
                    : (f && f->type() == FieldType::String && f->size() > 0) ? f->size()
                                                                               : 32767;
    setMaxLength(max);
    const QString text = f ? f->asString() : QString();
    // Only text that differs is set, so an unchanged editor is left as it is.
    if (text != QLineEdit::text())
        setText(text);
    setReadOnly(!link_->canWrite());
}

// --- DBRichEdit ---

DBRichEdit::DBRichEdit(QWidget *parent) : QTextEdit(parent), link_(new FieldDataLink(this))
{
    connect(link_, &FieldDataLink::valueChanged, this, &DBRichEdit::refresh);
    connect(link_, &FieldDataLink::editingChanged, this, [this] { setReadOnly(!link_->canWrite()); });
    connect(link_, &FieldDataLink::updateRecordRequested, this, &DBRichEdit::store);
    connect(this, &QTextEdit::textChanged, this, &DBRichEdit::userChanged);
}

void DBRichEdit::bind(DataSource *source, const QString &fieldName)
{
    link_->setFieldName(fieldName);
    link_->setDataSource(source);
}

void DBRichEdit::setCodec(Loader loader, Saver saver)
{
    loader_ = std::move(loader);
    saver_ = std::move(saver);
    refresh();
}

void DBRichEdit::refresh()
{
    // loading_ tells userChanged that the textChanged signals raised while loading are not the
    // user's.
    loading_ = true;
    const QString text = link_->value().isValid() ? variantToText(link_->value()) : QString();
    if (loader_)
        loader_(*document(), text);
    else
        setPlainText(text);
    // Loading leaves the document clean: the row just read is not a pending change.
    document()->setModified(false);
    dirty_ = false;
    loading_ = false;
    setReadOnly(!link_->canWrite());
}

void DBRichEdit::userChanged()
{
    // Only the first change after a load acts; dirty_ stays set until store or refresh clears it.
    if (loading_ || dirty_)
        return;
    dirty_ = true;
    // The first change of the user puts a browsing dataset into edit state.
    if (Field *f = link_->field(); f && !f->dataSet().isEditing() && link_->canWrite())
        guardAction([&] { f->dataSet().edit(); });
}

void DBRichEdit::store()
{
    if (!dirty_ || !link_->field())
        return;
    const QString text = saver_ ? saver_(*document()) : toPlainText();
    // Clears dirty_ before writing; an empty document is stored as NULL.
    dirty_ = false;
    link_->write(text.isEmpty() ? QVariant() : QVariant(text));
}

// --- DBImageView ---

DBImageView::DBImageView(QWidget *parent) : QLabel(parent), link_(new FieldDataLink(this))
{
    setAlignment(Qt::AlignCenter);
    setMinimumSize(1, 1);
    connect(link_, &FieldDataLink::valueChanged, this, &DBImageView::refresh);
    connect(link_, &FieldDataLink::updateRecordRequested, this, &DBImageView::store);
    connect(link_, &FieldDataLink::editingChanged, this, [this](bool editing) {
        if (editing)
            writePending();
    });
}

void DBImageView::bind(DataSource *source, const QString &fieldName)
{
    link_->setFieldName(fieldName);
    link_->setDataSource(source);
}

void DBImageView::loadFromFile(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage img = reader.read();
    if (img.isNull())
        throw core::Error(QStringLiteral("Nie można wczytać obrazu z pliku %1: %2").arg(path, reader.errorString()));
    Field *f = link_->field();
    // Puts a browsing dataset into edit state before keeping the picture, so writePending can
    // store it at once; an exception from edit() leaves the view unchanged.
    if (f && !f->dataSet().isEditing() && link_->canWrite())
        f->dataSet().edit();
    image_ = std::move(img);
    dirty_ = true;
    showImage();
    writePending();
}

void DBImageView::refresh()
{
    image_ = QImage();
    dirty_ = false;
    // A NULL or empty value gives an empty byte array and so no picture; bytes that loadFromData
    // cannot read also leave image_ null.
    const QByteArray bytes = link_->value().toByteArray();
    if (!bytes.isEmpty())
        image_.loadFromData(bytes);
    showImage();
}

void DBImageView::store()
{
    if (!dirty_ || !link_->field())
        return;
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // The picture is always stored as BMP, whatever format it was loaded from.
    image_.save(&buf, "BMP");
    dirty_ = false;
    link_->write(bytes);
}

// A picture kept only in the view would survive a later write of the same value the column
// already holds (no change, so no notice): it goes into the row being edited straight away.
void DBImageView::writePending()
{
    if (dirty_ && link_->editing() && link_->canWrite())
        store();
}

void DBImageView::showImage()
{
    if (image_.isNull()) {
        clear();
        return;
    }
    // Scales to the current contents size, keeping the aspect ratio, which is why resizeEvent
    // calls this again.
    setPixmap(QPixmap::fromImage(image_.scaled(contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void DBImageView::resizeEvent(QResizeEvent *e)
{
    QLabel::resizeEvent(e);
    showImage();
}

// --- DBComboBox ---

DBComboBox::DBComboBox(QWidget *parent) : QComboBox(parent), link_(new FieldDataLink(this))
{
    // Editable with NoInsert: typed text is shown but never added as an item, and only picking an
    // item writes the column.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    connect(link_, &FieldDataLink::valueChanged, this, &DBComboBox::refresh);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (loading_ || index < 0)
            return;
        // The item's stored value is written, not its shown text.
        const QVariant stored = itemData(index);
        if (!guardAction([&] { link_->write(stored); }))
            refresh();
    });
}

void DBComboBox::bind(DataSource *source, const QString &fieldName)
{
    link_->setFieldName(fieldName);
    link_->setDataSource(source);
}

void DBComboBox::addValueItem(const QString &shown, const QString &stored)
{
    addItem(shown, stored);
}

void DBComboBox::refresh()
{
    loading_ = true;
    const QVariant v = link_->value();
    // Items are matched by stored value against the column's text; for example, a column holding
    // "T" selects the item stored as "T", while an unmatched "X" clears the selection and shows
    // "X" as the edit text.
    const int idx = v.isValid() ? findData(variantToText(v)) : -1;
    setCurrentIndex(idx);
    if (idx < 0)
        setEditText(v.isValid() ? variantToText(v) : QString());
    loading_ = false;
}

} // namespace dataset
