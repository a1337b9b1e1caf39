#include "ui/XMLFormUnit.h"

#include "DMUnit.h"
#include "PoolXml.h"
#include "TextTrim.h"
#include "dataset/DataSource.h"
#include "dataset/MemTable.h"
#include "dataset/qt/DBButton.h"
#include "dataset/qt/DBGrid.h"
#include "ui/ErrorReport.h"
#include "ui/NumberEdit.h"
#include "ui/PoolDialogSupport.h"
#include "ui/PulaReceptFormUnit.h"
#include "widgets/CompactCellDelegate.h"
#include "widgets/GlowButton.h"
#include "widgets/RowIndicatorHeader.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

TXMLForm *XMLForm = nullptr;

namespace {

widgets::GlowButton *chooserButton(const QString &caption, int image)
{
    return poolDialogButton(caption, image, QSize(110, 44));
}

// Enter in the grid takes the selected range, as "Wstaw" does.
class EnterInsertsRange : public QObject {
public:
    EnterInsertsRange(widgets::GlowButton *insert, QObject *parent) : QObject(parent), insert_(insert) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (insert_->isEnabled() && !key->isAutoRepeat())
            insert_->click();
        return true;
    }

private:
    widgets::GlowButton *insert_;
};

} // namespace

TXMLForm::TXMLForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Importowanie pul recept z pliku XML"));

    DBAdvGrid1 = new dataset::DBGrid;
    DBAdvGrid1->setVerticalHeader(new widgets::RowIndicatorHeader(20, DBAdvGrid1));
    DBAdvGrid1->setItemDelegate(new widgets::CompactCellDelegate(DBAdvGrid1));
    DBAdvGrid1->verticalHeader()->setDefaultSectionSize(DBAdvGrid1->fontMetrics().height() + 6);
    DBAdvGrid1->setShowGrid(true);
    DBAdvGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBAdvGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBAdvGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBAdvGrid1->horizontalHeader()->setStretchLastSection(false);
    DBAdvGrid1->setDataSource(DM->VTDS);
    // No header texts of their own: the header shows the field names.
    DBAdvGrid1->setColumns({{QStringLiteral("Początkowy"), QString()}, {QStringLiteral("Końcowy"), QString()},
                            {QStringLiteral("Ilość"), QString(), Qt::AlignRight | Qt::AlignVCenter}});
    auto widths = [this] {
        const int w[] = {150, 150, 64};
        for (int i = 0; i < 3; ++i)
            DBAdvGrid1->horizontalHeader()->resizeSection(i, w[i]);
    };
    widths();
    connect(DBAdvGrid1->tableModel(), &QAbstractItemModel::modelReset, this, widths);

    DBAdvGlowButton1 = chooserButton(QStringLiteral("Wstaw"), 0);
    CloseButton = chooserButton(QStringLiteral("Zamknij"), 1);
    // "Wstaw" needs a row to take: off while the table is read-only, edited or empty.
    insertEnabler_ = new dataset::DataAwareEnabler(DBAdvGlowButton1);
    insertEnabler_->setReasons(dataset::DisableReason::ReadOnly | dataset::DisableReason::Editing |
                               dataset::DisableReason::Empty);
    insertEnabler_->setDataSource(DM->VTDS);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->addWidget(DBAdvGrid1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(DBAdvGlowButton1);
    buttons->addWidget(CloseButton);
    root->addLayout(buttons);
    setFixedSize(431, 203);

    // The keyboard: the grid first (arrows choose a range, Enter takes it), then Tab to
    // "Wstaw" and "Zamknij", which Space or Enter press.
    DBAdvGrid1->setTabKeyNavigation(false);
    DBAdvGrid1->installEventFilter(new EnterInsertsRange(DBAdvGlowButton1, DBAdvGrid1));
    setTabOrder(DBAdvGrid1, DBAdvGlowButton1);
    setTabOrder(DBAdvGlowButton1, CloseButton);
    DBAdvGrid1->setFocus();

    connect(DBAdvGlowButton1, &QToolButton::clicked, this, ui::guarded([this] { DBAdvGlowButton1Click(); }));
    connect(CloseButton, &QToolButton::clicked, this, ui::guarded([this] { CloseButtonClick(); }));

    DBAdvGrid1->scrollToCurrent();
}

TXMLForm::~TXMLForm()
{
    if (XMLForm == this)
        XMLForm = nullptr;
}

void TXMLForm::DBAdvGlowButton1Click()
{
    done(QDialog::Accepted);
}

void TXMLForm::CloseButtonClick()
{
    done(QDialog::Rejected);
}

// The pool editor's "Z pliku": the ranges of a chosen XML pool file into VT, one chosen
// in the chooser, its first and last number into the two edits.
void TPulaReceptForm::WgrajButtonClick()
{
    const QString fileName = chooseFile();
    if (fileName.isEmpty())
        return;

    poolxml::loadPoolFile(*DM->VT, fileName);

    TXMLForm chooser(this);
    XMLForm = &chooser;
    if (chooser.exec() == QDialog::Accepted) {
        // Each setting is a change of the edit, counted and validated as typed text is.
        const QString first = textutil::trimControls(DM->VT->fieldByName(QStringLiteral("Początkowy")).asString());
        Recepta1Edit->setText(first);
        const QString last = textutil::trimControls(DM->VT->fieldByName(QStringLiteral("Końcowy")).asString());
        Recepta2Edit->setText(last);
    }
}
