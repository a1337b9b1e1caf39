/*
 * A modal template editor made of a toolbar with file, undo, delete and insert actions, the page
 * view in a scroll area, and a property form for the selected object, all over one DesignerModel
 * built on the engine. Edits come from the view's signals and from the form's editingFinished and
 * toggled signals. Each of them goes into the model, and showProperties then reloads the form from
 * the model. The updating_ flag is raised while code fills the page box and the form, so their
 * change signals neither write back into the model nor switch the page. Loading and saving go
 * through the engine, and closing with unsaved changes asks whether to save first.
 */
#include "report/widgets/ReportDesigner.h"

#include "core/Error.h"
#include "report/ReportEngine.h"
#include "report/widgets/MessageBoxHook.h"
#include "report/ReportErrors.h"
#include "report/TemplateIO.h"
#include "report/widgets/DesignerView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

namespace report {

// --- ReportDesigner ----------------------------------------------------------------

ReportDesigner::ReportDesigner(ReportEngine &engine, const DesignerSettings &settings, QWidget *parent)
    : QDialog(parent), model_(engine, settings)
{
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    model_.ensurePage();
    // The flag is cleared after ensurePage, so the designer always opens unmodified.
    model_.setModified(false);

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(bar->addAction(QStringLiteral("Otwórz…")), &QAction::triggered, this, &ReportDesigner::openTemplate);
    QAction *saveAction = bar->addAction(QStringLiteral("Zapisz"));
    saveAction->setShortcut(QKeySequence::Save);
    connect(saveAction, &QAction::triggered, this, &ReportDesigner::save);
    connect(bar->addAction(QStringLiteral("Zapisz jako…")), &QAction::triggered, this, &ReportDesigner::saveAs);
    bar->addSeparator();
    QAction *undoAction = bar->addAction(QStringLiteral("Cofnij"));
    undoAction->setShortcut(QKeySequence::Undo);
    connect(undoAction, &QAction::triggered, this, &ReportDesigner::undo);
    QAction *deleteAction = bar->addAction(QStringLiteral("Usuń"));
    deleteAction->setShortcut(QKeySequence::Delete);
    connect(deleteAction, &QAction::triggered, this, &ReportDesigner::deleteSelection);
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral(" Wstaw: "), bar));
    struct Tool {
        const char *caption;
        DesignerModel::NewKind kind;
    };
    static const Tool tools[] = {{"Tekst", DesignerModel::NewKind::Text},
                                 {"Prostokąt", DesignerModel::NewKind::Rectangle},
                                 {"Linia", DesignerModel::NewKind::Line},
                                 {"Kod kreskowy", DesignerModel::NewKind::Barcode}};
    for (const Tool &tool : tools) {
        QAction *a = bar->addAction(QString::fromUtf8(tool.caption));
        // Each insert action only arms the view; the object appears on the next press on a band.
        connect(a, &QAction::triggered, this, [this, kind = tool.kind] { view_->startCreate(kind); });
    }
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral(" Strona: "), bar));
    pageBox_ = new QComboBox(bar);
    bar->addWidget(pageBox_);

    view_ = new DesignerPageView(model_, this);
    auto *scroll = new QScrollArea(this);
    scroll->setBackgroundRole(QPalette::Dark);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setWidget(view_);
    connect(view_, &DesignerPageView::selectionChanged, this, &ReportDesigner::showProperties);
    connect(view_, &DesignerPageView::changed, this, [this] {
        showProperties();
        setWindowTitle(fileCaption());
    });
    // Skips the changes caused while the box is being filled, and the -1 it reports when it is
    // cleared.
    connect(pageBox_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!updating_ && i >= 0)
            view_->setPage(i);
    });

    auto *props = new QWidget(this);
    props->setFixedWidth(260);
    auto *form = new QFormLayout(props);
    kindLabel_ = new QLabel(props);
    form->addRow(QStringLiteral("Obiekt:"), kindLabel_);
    nameEdit_ = new QLineEdit(props);
    form->addRow(QStringLiteral("Nazwa:"), nameEdit_);
    textEdit_ = new QLineEdit(props);
    form->addRow(QStringLiteral("Treść:"), textEdit_);
    auto spin = [props](double min, double max) {
        auto *s = new QDoubleSpinBox(props);
        s->setRange(min, max);
        s->setDecimals(1);
        s->setSuffix(QStringLiteral(" mm"));
        return s;
    };
    // Position fields allow -1000 to 1000 mm, while width and height cannot go below zero.
    x_ = spin(-1000, 1000);
    y_ = spin(-1000, 1000);
    w_ = spin(0, 1000);
    h_ = spin(0, 1000);
    form->addRow(QStringLiteral("Lewo:"), x_);
    form->addRow(QStringLiteral("Góra:"), y_);
    form->addRow(QStringLiteral("Szerokość:"), w_);
    form->addRow(QStringLiteral("Wysokość:"), h_);
    fontSize_ = new QDoubleSpinBox(props);
    fontSize_->setRange(1, 200);
    fontSize_->setDecimals(1);
    fontSize_->setSuffix(QStringLiteral(" pt"));
    form->addRow(QStringLiteral("Czcionka:"), fontSize_);
    bold_ = new QCheckBox(QStringLiteral("pogrubiona"), props);
    form->addRow(QString(), bold_);
    connect(bold_, &QCheckBox::toggled, this, &ReportDesigner::applyProperties);
    for (QLineEdit *e : {nameEdit_, textEdit_})
        connect(e, &QLineEdit::editingFinished, this, &ReportDesigner::applyProperties);
    for (QDoubleSpinBox *s : {x_, y_, w_, h_, fontSize_})
        connect(s, &QDoubleSpinBox::editingFinished, this, &ReportDesigner::applyProperties);

    auto *body = new QHBoxLayout;
    body->addWidget(scroll, 1);
    body->addWidget(props);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addLayout(body, 1);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        resize(screen->availableGeometry().size() * 0.9);
    refresh();
}

ReportDesigner::~ReportDesigner() = default;

QString ReportDesigner::fileCaption() const
{
    const QString name = model_.engine().fileName();
    return QStringLiteral("Projektant szablonu - ") + (name.isEmpty() ? QStringLiteral("bez nazwy") : name)
           + (model_.isModified() ? QStringLiteral(" *") : QString());
}

void ReportDesigner::refresh()
{
    updating_ = true;
    pageBox_->clear();
    for (const auto &p : model_.engine().report().pages)
        pageBox_->addItem(p->name.isEmpty() ? QStringLiteral("(bez nazwy)") : p->name);
    // Keeps the current page if it still exists, or else the last one. With no pages, qBound(0, v,
    // -1) gives 0.
    const int page = qBound(0, view_->page(), pageBox_->count() - 1);
    pageBox_->setCurrentIndex(page);
    updating_ = false;
    // setPage also clears the selection, so callers that want one must select again after refresh.
    view_->setPage(page);
    setWindowTitle(fileCaption());
    showProperties();
}

ObjectRef ReportDesigner::selection() const
{
    return view_->selection();
}

void ReportDesigner::select(const ObjectRef &ref)
{
    view_->select(ref);
}

void ReportDesigner::showProperties()
{
    updating_ = true;
    // Brings the page box into line with the view; updating_ stops this from calling setPage back.
    if (pageBox_->currentIndex() != view_->page())
        pageBox_->setCurrentIndex(view_->page());
    const ObjectRef ref = selection();
    ReportObject *o = model_.object(ref);
    // o->kind() indexes this table directly, so its order must follow ReportObject's kinds.
    static const char *const kinds[] = {"tekst", "linia", "prostokąt", "obraz", "kod kreskowy", "tekst RTF"};
    kindLabel_->setText(o ? QString::fromUtf8(kinds[o->kind()]) : QStringLiteral("brak zaznaczenia"));
    for (QWidget *w : std::initializer_list<QWidget *>{nameEdit_, textEdit_, x_, y_, w_, h_, fontSize_})
        w->setEnabled(o != nullptr);
    nameEdit_->setText(o ? o->name : QString());
    textEdit_->setText(model_.objectText(ref));
    textEdit_->setEnabled(o && o->kind() != ReportObject::Line && o->kind() != ReportObject::Rectangle);
    x_->setValue(o ? o->rect.x() : 0);
    y_->setValue(o ? o->rect.y() : 0);
    w_->setValue(o ? o->rect.width() : 0);
    h_->setValue(o ? o->rect.height() : 0);
    // Only text and barcode objects have a font. For any other object the font controls are
    // disabled and the size shows 8.
    const FontSpec *font = o && o->kind() == ReportObject::Text      ? &static_cast<TextObject *>(o)->font
                           : o && o->kind() == ReportObject::Barcode ? &static_cast<BarcodeObject *>(o)->font
                                                                     : nullptr;
    fontSize_->setEnabled(font != nullptr);
    fontSize_->setValue(font ? font->size : 8);
    bold_->setEnabled(font != nullptr);
    bold_->setChecked(font && font->bold);
    updating_ = false;
}

void ReportDesigner::applyProperties()
{
    // Returns while showProperties fills the form, since setValue and setChecked would otherwise
    // write the half-filled form back.
    if (updating_)
        return;
    const ObjectRef ref = selection();
    if (!model_.object(ref))
        return;
    // Every field is written back, not only the one edited. The first error skips the setters
    // after it and is shown in a message.
    try {
        model_.setObjectName(ref, nameEdit_->text());
        model_.setObjectText(ref, textEdit_->text());
        model_.setObjectRect(ref, QRectF(x_->value(), y_->value(), w_->value(), h_->value()));
        if (fontSize_->isEnabled()) {
            model_.setFontSize(ref, fontSize_->value());
            model_.setBold(ref, bold_->isChecked());
        }
    } catch (const core::Error &e) {
        showMessage(e.message(), QStringLiteral("Projektant szablonu"), MessageButtons::Ok, this);
    }
    view_->update();
    setWindowTitle(fileCaption());
    // Reloading from the model makes the form show what the model actually holds after a refused
    // value.
    showProperties();
}

bool ReportDesigner::save()
{
    // A template with no name goes through saveAs, which sets the name and calls save again.
    if (model_.engine().fileName().isEmpty())
        return saveAs();
    try {
        model_.engine().saveToFile(model_.engine().fileName());
    } catch (const core::Error &e) {
        showMessage(e.message(), QStringLiteral("Projektant szablonu"), MessageButtons::Ok, this);
        return false;
    }
    // The flag is cleared only after a successful save; after a failure the title keeps its " *".
    model_.setModified(false);
    setWindowTitle(fileCaption());
    return true;
}

bool ReportDesigner::saveAs()
{
    const QString ext = model_.settings().templatesExt;
    // When askFileName is set it replaces the file dialogs: true for saving, false for opening.
    QString name = askFileName ? askFileName(true)
                               : QFileDialog::getSaveFileName(this, QStringLiteral("Zapisz szablon"),
                                                              model_.settings().openDir,
                                                              QStringLiteral("Szablony wydruku (*.%1)").arg(ext));
    if (name.isEmpty())
        return false;
    // The extension is added only when the name has none: "raport" becomes "raport." plus
    // templatesExt, while "raport.txt" is kept.
    if (QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + ext;
    // The name is set before saving, so the engine keeps it even if the save below fails.
    model_.engine().setFileName(name);
    return save();
}

void ReportDesigner::openTemplate()
{
    const QString name = askFileName ? askFileName(false)
                                     : QFileDialog::getOpenFileName(
                                           this, QStringLiteral("Otwórz szablon"), model_.settings().openDir,
                                           QStringLiteral("Szablony wydruku (*.%1)").arg(model_.settings().templatesExt));
    if (name.isEmpty())
        return;
    const QString previous = model_.engine().fileName();
    // The current template is written out before loading, so a load that returns false or throws
    // can be undone.
    const QByteArray before = writeTemplate(model_.engine().report());
    QString failure;
    try {
        if (!model_.engine().loadFromFile(name))
            failure = QStringLiteral("Nie można otworzyć pliku \u201e%1\u201d").arg(QDir::toNativeSeparators(name));
    } catch (const core::Error &e) {
        failure = e.message();
    }
    if (!failure.isEmpty()) {
        // The template being edited stays as it was.
        model_.engine().loadFromData(before);
        model_.engine().setFileName(previous);
        model_.templateReplaced();
        showMessage(failure, QStringLiteral("Projektant szablonu"), MessageButtons::Ok, this);
        return;
    }
    model_.ensurePage();
    model_.templateReplaced();
    model_.setModified(false);
    // The selection is cleared before refresh because the references pointed into the template
    // that was replaced.
    view_->select({});
    refresh();
}

void ReportDesigner::undo()
{
    if (!model_.canUndo())
        return;
    // refresh clears the selection through setPage, so the same object is selected again
    // afterwards if it still exists after undo.
    const ObjectRef keep = selection();
    model_.undo();
    refresh();
    view_->select(model_.object(keep) ? keep : ObjectRef{});
}

void ReportDesigner::deleteSelection()
{
    const ObjectRef ref = selection();
    if (!model_.object(ref))
        return;
    // The view lets go of the object before it is removed, and selectionChanged empties the form.
    view_->select({});
    model_.deleteObject(ref);
    view_->update();
    setWindowTitle(fileCaption());
}

void ReportDesigner::reject()
{
    if (model_.isModified()) {
        // Three answers, so not the program's OK/Cancel box.
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Projektant szablonu"),
                        QStringLiteral("Zapisać zmiany w szablonie?"), QMessageBox::NoButton, this);
        QPushButton *saveButton = box.addButton(QStringLiteral("Zapisz"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Nie zapisuj"), QMessageBox::DestructiveRole);
        QPushButton *cancelButton = box.addButton(QStringLiteral("Anuluj"), QMessageBox::RejectRole);
        box.setDefaultButton(saveButton);
        box.setEscapeButton(cancelButton);
        box.exec();
        // Cancel, Escape or a failed save keep the designer open; "Nie zapisuj" or a successful
        // save closes it.
        if (box.clickedButton() == cancelButton || (box.clickedButton() == saveButton && !save()))
            return;
    }
    QDialog::reject();
}

} // namespace report
