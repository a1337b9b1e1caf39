/*
 * Builds the provider editor dialog: two group boxes, each with a formatting toolbar above a
 * data-aware rich-text block, plus a logo view, REGON and licence-number edits and an NFZ combo,
 * all bound to fields of DM->SWDS in bindControls. The upper group's bold, italic, underline and
 * alignment buttons act through the RichEditActions object, which applies them to whichever
 * registered block has the focus. The lower group's buttons, and both groups' font, size, colour
 * and character selectors, call texttools functions directly on their own block. A file-local
 * PictureOpenDialog picks logo files, remembers the last folder for the run, and can have its
 * question replaced. The constructor's order matters: ActionList must exist before
 * buildProviderGroup links buttons to it, and suppressTooltips must run after every child is
 * created.
 */
#include "ui/SwiadczenodawcaFormUnit.h"

#include "data/DMUnit.h"
#include "dataset/CachedDataSet.h"
#include "dataset/DataSource.h"
#include "dataset/qt/DBButton.h"
#include "dataset/qt/DBEdits.h"
#include "picture/PictureFormats.h"
#include "rtf/Rtf.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "ui/KeyboardButton.h"
#include "widgets/GlowButton.h"
#include "widgets/PictureFileDialog.h"
#include "widgets/TextSelectors.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

// Set by the constructor and cleared by the destructor only while it still points to that
// instance, so destroying an older dialog never clears a newer one's registration.
TSwiadczeniodawcaForm *SwiadczeniodawcaForm = nullptr;

// --- picture open dialog ---

namespace {

// A function-local static, so the chooser is built on first use. It stays empty until setChooser
// is called, and while it is empty Execute shows the real file dialog.
PictureOpenDialog::Chooser &chooser()
{
    static PictureOpenDialog::Chooser c;
    return c;
}

// Pictures drawn for the small format buttons: dark while the button works, a light grey
// while it is off, so that the two are told apart at a glance.
const QColor kGlyph(0x14, 0x24, 0x3c);
const QColor kGlyphOff(0xb4, 0xbe, 0xca);

// Draws one letter centred in a transparent 16x16 pixmap. An underlined letter is drawn 2 px
// higher, so the 2 px bar filled at rows 13 and 14 sits below the glyph rather than across it.
QPixmap letterPixmap(const QString &letter, bool bold, bool italic, bool underline, const QColor &color)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A sans face for B and U; a sturdy serif for the slanted I, whose sans form is a hairline.
    QFont f(italic ? QStringLiteral("DejaVu Serif") : QStringLiteral("DejaVu Sans"));
    f.setPixelSize(italic ? 15 : 14);
    f.setWeight(bold || italic ? QFont::Bold : QFont::DemiBold);
    f.setItalic(italic);
    p.setFont(f);
    p.setPen(color);
    p.drawText(QRect(0, underline ? -2 : 0, 16, 16), Qt::AlignCenter, letter);
    if (underline)
        p.fillRect(QRect(3, 13, 10, 2), color);
    return pm;
}

// Pairs a dark Normal pixmap with a grey Disabled one. The button then turns grey on its own when
// its action is disabled, which RichEditActions::update does while no block has the focus.
QIcon letterIcon(const QString &letter, bool bold, bool italic, bool underline)
{
    QIcon icon;
    icon.addPixmap(letterPixmap(letter, bold, italic, underline, kGlyph), QIcon::Normal);
    icon.addPixmap(letterPixmap(letter, bold, italic, underline, kGlyphOff), QIcon::Disabled);
    return icon;
}

// Draws four 2 px bars at y = 3, 6, 9 and 12, with lengths 12, 8, 12 and 8. For left alignment
// each bar starts at x = 2. For right alignment it starts at 14 - len (2 or 6), so the right edges
// meet at 14. For centred alignment it starts at 8 - len/2 (2 or 4).
QPixmap alignPixmap(Qt::Alignment a, const QColor &color)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const int lengths[] = {12, 8, 12, 8};
    for (int i = 0; i < 4; ++i) {
        const int len = lengths[i];
        // Any alignment other than exactly left or right is drawn centred, including the
        // AlignHCenter passed for the centre button.
        const int x = a == Qt::AlignLeft ? 2 : a == Qt::AlignRight ? 14 - len : 8 - len / 2;
        p.fillRect(QRect(x, 3 + i * 3, len, 2), color);
    }
    return pm;
}

QIcon alignIcon(Qt::Alignment a)
{
    QIcon icon;
    icon.addPixmap(alignPixmap(a, kGlyph), QIcon::Normal);
    icon.addPixmap(alignPixmap(a, kGlyphOff), QIcon::Disabled);
    return icon;
}

// A 19x19 button that holds a 16x16 icon, leaving about a pixel of border on each side.
widgets::GlowButton *smallButton(const QIcon &icon)
{
    auto *b = new widgets::GlowButton;
    b->setIcon(icon);
    b->setFixedSize(19, 19);
    b->setIconSize(QSize(16, 16));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setStyleSheet(QStringLiteral("padding: 0px;")); // the whole face for the picture
    b->setFocusPolicy(Qt::NoFocus); // the block being edited keeps the focus
    return b;
}

// The characters offered by both character selectors; bindControls selects the first one as the
// dialog opens.
const QString kCharacters = QStringLiteral("©ª™•”<>") + QChar(0x0090) + QStringLiteral("£$@");

} // namespace

// Replaces the question for every PictureOpenDialog. Passing an empty function brings back the
// real file dialog, because Execute tests the stored function before calling it.
void PictureOpenDialog::setChooser(Chooser c)
{
    chooser() = std::move(c);
}

namespace {

// Names of the picture formats in the dialog's list of file types.
QString formatName(const QString &suffix)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("bmp"), QStringLiteral("Mapy bitowe")},
        {QStringLiteral("jpg"), QStringLiteral("Obrazy JPEG")},
        {QStringLiteral("png"), QStringLiteral("Obrazy PNG")},
        {QStringLiteral("gif"), QStringLiteral("Obrazy GIF")},
        {QStringLiteral("jp2"), QStringLiteral("Obrazy JPEG 2000")},
        {QStringLiteral("ico"), QStringLiteral("Ikony")},
        {QStringLiteral("cur"), QStringLiteral("Kursory")},
        {QStringLiteral("icns"), QStringLiteral("Ikony macOS")},
        {QStringLiteral("tif"), QStringLiteral("Obrazy TIFF")},
        {QStringLiteral("webp"), QStringLiteral("Obrazy WebP")},
        {QStringLiteral("svg"), QStringLiteral("Rysunki SVG")},
        {QStringLiteral("pbm"), QStringLiteral("Obrazy PBM/PGM/PPM")},
        {QStringLiteral("xbm"), QStringLiteral("Mapy bitowe X11")},
        {QStringLiteral("xpm"), QStringLiteral("Obrazy XPM")},
        {QStringLiteral("mng"), QStringLiteral("Animacje MNG")},
        {QStringLiteral("tga"), QStringLiteral("Obrazy TGA")},
        {QStringLiteral("wbmp"), QStringLiteral("Obrazy WBMP")},
    };
    // A suffix missing from the table is named from its upper-cased form, e.g. "xyz" gives "Obrazy
    // XYZ".
    return names.value(suffix, QStringLiteral("Obrazy %1").arg(suffix.toUpper()));
}

// The suffix a format is listed under, for formats known by several names.
QString groupOf(const QString &suffix)
{
    // Alias suffixes map to the suffix of their group, e.g. "jpeg" gives "jpg". Any other suffix
    // is its own group, e.g. "png" gives "png".
    static const QHash<QString, QString> groups{
        {QStringLiteral("jpeg"), QStringLiteral("jpg")}, {QStringLiteral("j2k"), QStringLiteral("jp2")},
        {QStringLiteral("j2c"), QStringLiteral("jp2")},  {QStringLiteral("jpf"), QStringLiteral("jp2")},
        {QStringLiteral("jpx"), QStringLiteral("jp2")},  {QStringLiteral("tiff"), QStringLiteral("tif")},
        {QStringLiteral("svgz"), QStringLiteral("svg")}, {QStringLiteral("pgm"), QStringLiteral("pbm")},
        {QStringLiteral("ppm"), QStringLiteral("pbm")},
    };
    return groups.value(suffix, suffix);
}

// The folder the picture dialog opens in: the one the user last picked a picture from
// during this run of the program, whatever other dialogs have been used since.
QString &pictureFolder()
{
    // Empty until the first successful pick. While it is empty, Execute starts in the current
    // directory.
    static QString folder;
    return folder;
}

} // namespace

// Reads the reader's format list after registerPictureFormats has run. It builds one "all
// pictures" entry holding every distinct pattern, then one entry per group. Example: formats jpeg,
// jpg, png give "Wszystkie obrazy (*.jpeg *.jpg *.png)", then "Obrazy JPEG (*.jpeg *.jpg)", then
// "Obrazy PNG (*.png)".
QStringList PictureOpenDialog::filters()
{
    picture::registerPictureFormats();
    QStringList all;
    QList<QString> order;
    QHash<QString, QStringList> patterns;
    for (const QByteArray &f : QImageReader::supportedImageFormats()) {
        const QString suffix = QString::fromLatin1(f).toLower();
        const QString pattern = QStringLiteral("*.") + suffix;
        // Lower-casing can turn two reported formats into the same suffix. Skipping repeats keeps
        // each pattern once, both in the all-pictures entry and in its group.
        if (all.contains(pattern))
            continue;
        all << pattern;
        const QString group = groupOf(suffix);
        // A group joins `order` the first time it is seen, so entries follow the reader's order;
        // iterating the QHash would give no fixed order.
        if (!patterns.contains(group))
            order << group;
        patterns[group] << pattern;
    }
    QStringList out{QStringLiteral("Wszystkie obrazy (%1)").arg(all.join(QLatin1Char(' ')))};
    for (const QString &group : order)
        out << QStringLiteral("%1 (%2)").arg(formatName(group), patterns.value(group).join(QLatin1Char(' ')));
    return out;
}

// Uses the chooser when one is set, otherwise a file dialog that starts in the remembered folder.
// A cancel or an empty path returns false and leaves FileName and the remembered folder as they
// were. A path stores the full name and remembers its folder for the next call.
bool PictureOpenDialog::Execute(QWidget *parent)
{
    QString path;
    if (chooser()) {
        path = chooser()(parent);
    } else {
        const QString start = pictureFolder().isEmpty() ? QDir::currentPath() : pictureFolder();
        widgets::PictureFileDialog dialog(parent, start, filters());
        // The dialog must be accepted and have at least one selected file; only the first selected
        // file is taken.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    if (path.isEmpty())
        return false;
    FileName = path;
    pictureFolder() = QFileInfo(path).absolutePath();
    return true;
}

// --- the dialog ---

QList<QPair<QString, QString>> TSwiadczeniodawcaForm::NfzBranches()
{
    // The first item stores a single space instead of a branch number. Each of the others stores
    // the two-digit code that starts its label.
    return {
        {QStringLiteral("bez kodu NFZ"), QStringLiteral(" ")},
        {QStringLiteral("01 - Dolnośląski NFZ"), QStringLiteral("01")},
        {QStringLiteral("02 - Kujawsko-Pomorski"), QStringLiteral("02")},
        {QStringLiteral("03 - Lubelski"), QStringLiteral("03")},
        {QStringLiteral("04 - Lubuski"), QStringLiteral("04")},
        {QStringLiteral("05 - Łódzki"), QStringLiteral("05")},
        {QStringLiteral("06 - Małopolski"), QStringLiteral("06")},
        {QStringLiteral("07 - Mazowiecki"), QStringLiteral("07")},
        {QStringLiteral("08 - Opolski"), QStringLiteral("08")},
        {QStringLiteral("09 - Podkarpacki"), QStringLiteral("09")},
        {QStringLiteral("10 - Podlaski"), QStringLiteral("10")},
        {QStringLiteral("11 - Pomorski"), QStringLiteral("11")},
        {QStringLiteral("12 - Śląski"), QStringLiteral("12")},
        {QStringLiteral("13 - Świętokrzyski"), QStringLiteral("13")},
        {QStringLiteral("14 - Warmińsko-Mazurski"), QStringLiteral("14")},
        {QStringLiteral("15 - Wielkopolski"), QStringLiteral("15")},
        {QStringLiteral("16 - Zachodniopomorski"), QStringLiteral("16")},
    };
}

// The constructor registers the global pointer and creates ActionList before the groups, because
// buildProviderGroup links buttons to its actions. It calls bindControls once every control exists
// and suppressTooltips once every child exists. Then it fixes the size and centres the dialog on
// the parent's window.
TSwiadczeniodawcaForm::TSwiadczeniodawcaForm(QWidget *parent) : QDialog(parent)
{
    SwiadczeniodawcaForm = this;
    picture::registerPictureFormats();
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Icons 0 and 1 from this list are used below for "Ok" and "Anuluj".
    IL32.addNumberedFiles(QStringLiteral(":/icons/il32"));
    ActionList = new texttools::RichEditActions(this);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(8, 6, 8, 8);
    root->setSpacing(4);

    SwiadczeniodawcaLabel = new QLabel(QStringLiteral("Krótka nazwa świadczeniodawcy/lekarza"));
    SwiadczeniodawcaEdit = new dataset::DBLineEdit;
    SwiadczeniodawcaLabel->setBuddy(SwiadczeniodawcaEdit);
    root->addWidget(SwiadczeniodawcaLabel);
    root->addWidget(SwiadczeniodawcaEdit);
    root->addWidget(buildProviderGroup());
    root->addWidget(buildDoctorGroup());

    // Bottom row: the NFZ combo on the left, "Ok" and "Anuluj" on the right.
    auto *bottom = new QHBoxLayout;
    auto *nfzColumn = new QVBoxLayout;
    auto *nfzLabel = new QLabel(QStringLiteral("Umieść nr oddziału NFZ na recepcie"));
    DomysqlnyNFZEdit = new dataset::DBComboBox;
    for (const auto &[shown, stored] : NfzBranches())
        DomysqlnyNFZEdit->addValueItem(shown, stored);
    // 17 is the number of NfzBranches entries, so the whole list opens without a scroll bar.
    DomysqlnyNFZEdit->setMaxVisibleItems(17);
    DomysqlnyNFZEdit->setMinimumWidth(190);
    nfzLabel->setBuddy(DomysqlnyNFZEdit);
    nfzColumn->addWidget(nfzLabel);
    nfzColumn->addWidget(DomysqlnyNFZEdit);
    bottom->addLayout(nfzColumn);
    bottom->addStretch(1);
    OkButton = new dataset::DBButton(QStringLiteral("Ok"));
    CancelButton = new dataset::DBButton(QStringLiteral("Anuluj"));
    OkButton->setIcon(IL32.icon(0));
    CancelButton->setIcon(IL32.icon(1));
    for (dataset::DBButton *b : {OkButton, CancelButton}) {
        b->setFixedSize(100, 41);
        b->setIconSize(QSize(32, 32));
        b->setAutoDefault(false); // Enter and Escape press neither button
        b->setDefault(false);
        // Both buttons take NotEditing as their disable reason, which ties them to the editing
        // state of the data source given to them in bindControls.
        b->setDisableReasons(dataset::DisableReason::NotEditing);
        bottom->addWidget(b, 0, Qt::AlignBottom);
    }
    // "Ok" posts first and ends the dialog only when the row was stored: a failing post
    // leaves the dialog open with the user's input, instead of losing it on the reopen.
    OkButton->setAction(dataset::DBButton::Action::Custom);
    connect(OkButton, &QPushButton::clicked, this, ui::guarded([this] { OkButtonClick(); }));
    CancelButton->setAction(dataset::DBButton::Action::Cancel);
    // The same result value that reject passes to done.
    CancelButton->setModalResult(ui::kCancel);
    root->addLayout(bottom);

    bindControls();
    suppressTooltips();
    setFixedSize(489, 425);
    // Runs after setFixedSize, so rect() already has the final size. It centres on the parent's
    // top-level window, so a dialog opened from a small child control is still centred on the
    // whole window.
    if (parent)
        move(parent->window()->geometry().center() - rect().center());
}

// The global pointer is cleared only while it still points to this instance.
TSwiadczeniodawcaForm::~TSwiadczeniodawcaForm()
{
    if (SwiadczeniodawcaForm == this)
        SwiadczeniodawcaForm = nullptr;
}

// Needs ActionList, because the B, I, U and alignment buttons become its actions' default buttons.
// The REGON row is indented to start under SwEdit rather than under the logo.
QWidget *TSwiadczeniodawcaForm::buildProviderGroup()
{
    SwiadczeniodawcaGB = new QGroupBox(QStringLiteral("Dane świadczeniodawcy"));
    auto *box = new QVBoxLayout(SwiadczeniodawcaGB);
    box->setContentsMargins(6, 4, 6, 6);
    box->setSpacing(4);

    auto *tools = new QHBoxLayout;
    tools->setSpacing(2);
    AdvGlowButton1 = new widgets::GlowButton;
    AdvGlowButton1->setText(QStringLiteral("Wskaż plik"));
    AdvGlowButton1->setFixedHeight(21);
    AdvGlowButton2 = new widgets::GlowButton;
    AdvGlowButton2->setText(QStringLiteral("X"));
    AdvGlowButton2->setFixedSize(21, 21);
    // The logo's two buttons are reached with Tab and pressed with Space or Enter.
    makeKeyboardButton(AdvGlowButton1);
    makeKeyboardButton(AdvGlowButton2);
    AdvOfficeFontSelector = new widgets::FontSelector;
    AdvOfficeFontSizeSelector = new widgets::FontSizeSelector;
    PogrubienieButton = smallButton(letterIcon(QStringLiteral("B"), true, false, false));
    AdvGlowButton3 = smallButton(letterIcon(QStringLiteral("I"), false, true, false));
    PodkreslenieButton = smallButton(letterIcon(QStringLiteral("U"), false, false, true));
    AdvOfficeTextColorSelector = new widgets::TextColorSelector;
    AdvOfficeCharacterSelector1 = new widgets::CharacterSelector;
    LeftButton = smallButton(alignIcon(Qt::AlignLeft));
    CenterButton = smallButton(alignIcon(Qt::AlignHCenter));
    RightButton = smallButton(alignIcon(Qt::AlignRight));
    // Linked to the standard actions: caption and hint come from the action.
    const QList<QPair<widgets::GlowButton *, QAction *>> links{
        {PogrubienieButton, ActionList->RichEditBold1},   {AdvGlowButton3, ActionList->RichEditItalic1},
        {PodkreslenieButton, ActionList->RichEditUnderline1}, {LeftButton, ActionList->RichEditAlignLeft1},
        {CenterButton, ActionList->RichEditAlignCenter1}, {RightButton, ActionList->RichEditAlignRight1}};
    // Each action first takes the button's drawn icon. setDefaultAction replaces the button's icon
    // and text with the action's, and without this step the picture would be lost. The style is
    // set back to icon-only because the action brings a caption.
    for (const auto &[button, action] : links) {
        const QIcon icon = button->icon();
        action->setIcon(icon);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    for (QWidget *w : std::initializer_list<QWidget *>{AdvGlowButton1, AdvGlowButton2, AdvOfficeFontSelector,
                                                       AdvOfficeFontSizeSelector, PogrubienieButton, AdvGlowButton3,
                                                       PodkreslenieButton, AdvOfficeTextColorSelector,
                                                       AdvOfficeCharacterSelector1, LeftButton, CenterButton, RightButton})
        tools->addWidget(w);
    tools->addStretch(1);
    box->addLayout(tools);

    auto *blocks = new QHBoxLayout;
    SWView = new dataset::DBImageView;
    SWView->setFixedSize(97, 89);
    SWView->setFrameShape(QFrame::StyledPanel);
    SwEdit = new dataset::DBRichEdit;
    SwEdit->setFixedSize(340, 89);
    blocks->addWidget(SWView);
    blocks->addWidget(SwEdit);
    blocks->addStretch(1);
    box->addLayout(blocks);

    auto *regonRow = new QHBoxLayout;
    auto *regonLabel = new QLabel(QStringLiteral("REGON"));
    REGONEdit = new dataset::DBLineEdit;
    REGONEdit->setFixedWidth(120);
    regonLabel->setBuddy(REGONEdit);
    // 97 is SWView's fixed width, plus the block row's spacing, so REGON lines up with the left
    // edge of SwEdit.
    regonRow->addSpacing(97 + blocks->spacing());
    regonRow->addWidget(regonLabel);
    regonRow->addWidget(REGONEdit);
    regonRow->addStretch(1);
    box->addLayout(regonRow);
    return SwiadczeniodawcaGB;
}

QWidget *TSwiadczeniodawcaForm::buildDoctorGroup()
{
    LekarzGB = new QGroupBox(QStringLiteral("Dane lekarza"));
    auto *box = new QVBoxLayout(LekarzGB);
    box->setContentsMargins(6, 4, 6, 6);
    box->setSpacing(4);

    auto *tools = new QHBoxLayout;
    tools->setSpacing(2);
    AdvOfficeFontSelector1 = new widgets::FontSelector;
    AdvOfficeFontSizeSelector1 = new widgets::FontSizeSelector;
    AdvGlowButton9 = smallButton(letterIcon(QStringLiteral("B"), true, false, false));
    AdvGlowButton8 = smallButton(letterIcon(QStringLiteral("I"), false, true, false));
    AdvGlowButton7 = smallButton(letterIcon(QStringLiteral("U"), false, false, true));
    AdvGlowButton9->setText(QStringLiteral("Pogru&bienie"));
    AdvGlowButton8->setText(QStringLiteral("Pochylen&ie"));
    AdvGlowButton7->setText(QStringLiteral("Podkreślenie"));
    AdvGlowButton9->setToolTip(QStringLiteral("Pogrubienie"));
    AdvGlowButton8->setToolTip(QStringLiteral("Pochylenie"));
    AdvGlowButton7->setToolTip(QStringLiteral("Podkreślenie"));
    AdvOfficeTextColorSelector1 = new widgets::TextColorSelector;
    AdvOfficeCharacterSelector2 = new widgets::CharacterSelector;
    for (QWidget *w : std::initializer_list<QWidget *>{AdvOfficeFontSelector1, AdvOfficeFontSizeSelector1, AdvGlowButton9,
                                                       AdvGlowButton8, AdvGlowButton7, AdvOfficeTextColorSelector1,
                                                       AdvOfficeCharacterSelector2})
        tools->addWidget(w);
    tools->addStretch(1);
    box->addLayout(tools);

    auto *blockRow = new QHBoxLayout;
    LekarzEdit = new dataset::DBRichEdit;
    LekarzEdit->setFixedSize(340, 65);
    // Indented by the logo's width (97) plus 6, since this group has no logo of its own.
    blockRow->addSpacing(97 + 6);
    blockRow->addWidget(LekarzEdit);
    blockRow->addStretch(1);
    box->addLayout(blockRow);

    auto *pwzRow = new QHBoxLayout;
    auto *pwzLabel = new QLabel(QStringLiteral("Nr pr. wyk. zawodu"));
    PrWykEdit = new dataset::DBLineEdit;
    PrWykEdit->setFixedWidth(120);
    pwzLabel->setBuddy(PrWykEdit);
    pwzRow->addSpacing(97 + 6);
    pwzRow->addWidget(pwzLabel);
    pwzRow->addWidget(PrWykEdit);
    pwzRow->addStretch(1);
    box->addLayout(pwzRow);
    return LekarzGB;
}

// Gives both groups' selectors their opening values and connects every tool to its handler. It
// then sets up the blocks and the REGON rules, and binds the data controls to DM->SWDS only when
// DM exists.
void TSwiadczeniodawcaForm::bindControls()
{
    // Selectors as the dialog opens: "Tahoma", "8", black, "©"; each font box fills the
    // size box of its own group.
    const QList<std::tuple<widgets::FontSelector *, widgets::FontSizeSelector *, widgets::TextColorSelector *,
                           widgets::CharacterSelector *>>
        groups{{AdvOfficeFontSelector, AdvOfficeFontSizeSelector, AdvOfficeTextColorSelector, AdvOfficeCharacterSelector1},
               {AdvOfficeFontSelector1, AdvOfficeFontSizeSelector1, AdvOfficeTextColorSelector1,
                AdvOfficeCharacterSelector2}};
    for (const auto &[font, size, color, chars] : groups) {
        font->setEditText(QStringLiteral("Tahoma"));
        font->setFontSizeSelector(size);
        font->setFixedWidth(120);
        font->setToolTip(QStringLiteral("Wybierz czcionkę"));
        size->setEditText(QStringLiteral("8"));
        size->setFixedWidth(44);
        color->setSelectedColor(Qt::black);
        color->setToolTip(QStringLiteral("Kolor czcionki"));
        chars->setCharacters(kCharacters, 10);
        chars->setSelectedChar(kCharacters.at(0));
        chars->setToolTip(QStringLiteral("Znak specjalny"));
    }

    // A click on the selector's face and a pick from its list both insert the selected character.
    // A plain click therefore inserts the last chosen character again.
    connect(AdvOfficeCharacterSelector1, &QToolButton::clicked, this, ui::guarded([this] { AdvOfficeCharacterSelector1Click(); }));
    connect(AdvOfficeCharacterSelector1, &widgets::CharacterSelector::selected, this,
            ui::guarded([this] { AdvOfficeCharacterSelector1Click(); }));
    connect(AdvOfficeCharacterSelector2, &QToolButton::clicked, this, ui::guarded([this] { AdvOfficeCharacterSelector2Select(); }));
    connect(AdvOfficeCharacterSelector2, &widgets::CharacterSelector::selected, this,
            ui::guarded([this] { AdvOfficeCharacterSelector2Select(); }));
    connect(AdvOfficeFontSelector, &widgets::ListEditBox::selected, this, ui::guarded([this] { AdvOfficeFontSelectorSelect(); }));
    connect(AdvOfficeFontSelector1, &widgets::ListEditBox::selected, this, ui::guarded([this] { AdvOfficeFontSelector1Select(); }));
    connect(AdvOfficeFontSizeSelector, &widgets::ListEditBox::selected, this,
            ui::guarded([this] { AdvOfficeFontSizeSelectorSelect(); }));
    connect(AdvOfficeFontSizeSelector1, &widgets::ListEditBox::selected, this,
            ui::guarded([this] { AdvOfficeFontSizeSelector1Select(); }));
    // The handlers ignore the signal's index and colour and read the selector's selected colour
    // instead.
    connect(AdvOfficeTextColorSelector, &widgets::TextColorSelector::selected, this,
            ui::guarded([this](int i, const QColor &c) { AdvOfficeTextColorSelectorSelect(i, c); }));
    connect(AdvOfficeTextColorSelector1, &widgets::TextColorSelector::selected, this,
            ui::guarded([this](int i, const QColor &c) { AdvOfficeTextColorSelector1Select(i, c); }));
    connect(AdvGlowButton7, &QToolButton::clicked, this, ui::guarded([this] { AdvGlowButton7Click(); }));
    connect(AdvGlowButton8, &QToolButton::clicked, this, ui::guarded([this] { AdvGlowButton8Click(); }));
    connect(AdvGlowButton9, &QToolButton::clicked, this, ui::guarded([this] { AdvGlowButton9Click(); }));
    connect(AdvGlowButton1, &QToolButton::clicked, this, ui::guarded([this] { AdvGlowButton1Click(); }));
    connect(AdvGlowButton2, &QToolButton::clicked, this, ui::guarded([this] { AdvGlowButton2Click(); }));

    // The blocks hold RTF; a column with plain text loads as that text. Tab and Shift+Tab
    // move on to the next field as everywhere in the dialog; a block takes no tab character.
    for (dataset::DBRichEdit *block : {SwEdit, LekarzEdit}) {
        // Pasted or dropped text arrives as plain text, so formatting comes only from the tools.
        block->setAcceptRichText(false);
        block->setTabChangesFocus(true);
        // Field text is read through rtf::readRtf and written back through rtf::writeRtfString.
        block->setCodec([](QTextDocument &doc, const QString &text) { rtf::readRtf(text, &doc); },
                        [](const QTextDocument &doc) { return rtf::writeRtfString(&doc); });
        // Registering both blocks lets the upper group's B, I, U and alignment buttons, and the
        // Ctrl shortcuts, act on whichever block has the focus, LekarzEdit included.
        ActionList->addBlock(block);
    }

    // REGON accepts only digits, at most 11 of them.
    REGONEdit->setValidChars(QStringLiteral("0123456789"));
    REGONEdit->setExplicitMaxLength(11);
    // Without DM every control is left unbound, and the dialog opens without data.
    if (!DM)
        return;
    SwiadczeniodawcaEdit->bind(DM->SWDS, QStringLiteral("SW_NazwaSkrocona"));
    SWView->bind(DM->SWDS, QStringLiteral("SW_Logo"));
    SwEdit->bind(DM->SWDS, QStringLiteral("SW_HTML"));
    REGONEdit->bind(DM->SWDS, QStringLiteral("SW_REGON"));
    LekarzEdit->bind(DM->SWDS, QStringLiteral("SW_Lekarz"));
    PrWykEdit->bind(DM->SWDS, QStringLiteral("SW_PrWyk"));
    DomysqlnyNFZEdit->bind(DM->SWDS, QStringLiteral("SW_NFZ"));
    OkButton->setDataSource(DM->SWDS);
    CancelButton->setDataSource(DM->SWDS);
}

void TSwiadczeniodawcaForm::suppressTooltips()
{
    // Tooltips are off in this window but for the two font boxes.
    for (QWidget *w : findChildren<QWidget *>()) {
        // isAncestorOf also keeps tooltips on the font boxes' inner widgets, not just on the boxes
        // themselves.
        if (w == AdvOfficeFontSelector || w == AdvOfficeFontSelector1 || AdvOfficeFontSelector->isAncestorOf(w)
            || AdvOfficeFontSelector1->isAncestorOf(w))
            continue;
        // Only widgets that exist now are filtered; a child created later keeps its tooltips.
        w->installEventFilter(this);
    }
}

bool TSwiadczeniodawcaForm::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true consumes the ToolTip event, so no tooltip appears. Every other event passes
    // on to QDialog.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QDialog::eventFilter(watched, event);
}

void TSwiadczeniodawcaForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs after the base class on every show, so the title reflects the row's state at that
    // moment.
    ui::runGuarded([this] { FormShow(); });
}

void TSwiadczeniodawcaForm::keyPressEvent(QKeyEvent *event)
{
    // QDialog's own handling would reject the dialog on Escape, so the key is taken here.
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // Escape is tied to neither button
        return;
    }
    QDialog::keyPressEvent(event);
}

// The close box and any call to reject come here. An edit in progress on SwCDS is cancelled before
// the dialog ends with kCancel; when no edit is in progress, only the dialog ends.
void TSwiadczeniodawcaForm::reject()
{
    ui::runGuarded([] {
        if (DM && DM->SwCDS->isEditing())
            DM->SwCDS->cancel();
    });
    done(ui::kCancel);
}

void TSwiadczeniodawcaForm::FormShow()
{
    // Without DM the state counts as Inactive, so the browsing title is shown.
    const dataset::State s = DM ? DM->SwCDS->state() : dataset::State::Inactive;
    if (s == dataset::State::Insert)
        setWindowTitle(QStringLiteral("Nowy świadczeniodawca"));
    else if (s == dataset::State::Edit)
        setWindowTitle(QStringLiteral("Modyfikowaie danych świadczeniodawcy"));
    else
        setWindowTitle(QStringLiteral("Przeglądanie danych świadczeniodawcy"));
}

// Loads the chosen file into SWView. A cancelled pick leaves the logo unchanged.
void TSwiadczeniodawcaForm::AdvGlowButton1Click()
{
    if (!OD.Execute(this))
        return;
    SWView->loadFromFile(OD.FileName);
}

// Clears SW_Logo on SwCDS, only after the user confirms with Ok.
void TSwiadczeniodawcaForm::AdvGlowButton2Click()
{
    if (ui::messageBox(QStringLiteral("Czy wykasować logo graficzne?"), QStringLiteral("Potwierdzenie"),
                       ui::Buttons::OkCancel) != ui::kOk)
        return;
    DM->SwCDS->fieldByName(QStringLiteral("SW_Logo")).clear();
}

void TSwiadczeniodawcaForm::OkButtonClick()
{
    // Posts the current row of SwCDS, then ends the dialog with kOk.
    DM->SwCDS->post();
    done(ui::kOk);
}

// --- text tools ---

void TSwiadczeniodawcaForm::AdvOfficeCharacterSelector1Click()
{
    // The character is inserted at SwEdit's caret in the caret's format, replacing any selection.
    texttools::insertText(SwEdit, QString(AdvOfficeCharacterSelector1->selectedChar()));
}

void TSwiadczeniodawcaForm::AdvOfficeCharacterSelector2Select()
{
    texttools::insertText(LekarzEdit, QString(AdvOfficeCharacterSelector2->selectedChar()));
}

void TSwiadczeniodawcaForm::AdvOfficeFontSelectorSelect()
{
    texttools::setFontName(SwEdit, AdvOfficeFontSelector->currentText());
}

void TSwiadczeniodawcaForm::AdvOfficeFontSelector1Select()
{
    texttools::setFontName(LekarzEdit, AdvOfficeFontSelector1->currentText());
}

void TSwiadczeniodawcaForm::AdvOfficeFontSizeSelectorSelect()
{
    // toInt gives 0 for text that is not a number, and that 0 is passed on as the size.
    texttools::setFontSize(SwEdit, AdvOfficeFontSizeSelector->currentText().toInt());
}

void TSwiadczeniodawcaForm::AdvOfficeFontSizeSelector1Select()
{
    texttools::setFontSize(LekarzEdit, AdvOfficeFontSizeSelector1->currentText().toInt());
}

// The arguments are unused; the colour is read from the selector.
void TSwiadczeniodawcaForm::AdvOfficeTextColorSelectorSelect(int, const QColor &)
{
    texttools::setColor(SwEdit, AdvOfficeTextColorSelector->selectedColor());
}

void TSwiadczeniodawcaForm::AdvOfficeTextColorSelector1Select(int, const QColor &)
{
    texttools::setColor(LekarzEdit, AdvOfficeTextColorSelector1->selectedColor());
}

void TSwiadczeniodawcaForm::AdvGlowButton7Click()
{
    // Turns underline on for the selection or for the text typed next. Unlike the toggling action
    // buttons, it never turns underline off.
    texttools::setStyle(LekarzEdit, texttools::Style::Underline, true);
}

void TSwiadczeniodawcaForm::AdvGlowButton8Click()
{
    // Turns italic on only; it does not toggle.
    texttools::setStyle(LekarzEdit, texttools::Style::Italic, true);
}

void TSwiadczeniodawcaForm::AdvGlowButton9Click()
{
    // Turns bold on only; it does not toggle.
    texttools::setStyle(LekarzEdit, texttools::Style::Bold, true);
}
