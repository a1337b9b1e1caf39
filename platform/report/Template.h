#pragma once
// The report template: variables, dataset names, pages, bands and the objects on them.
// All sizes are millimetres; object positions are relative to their band's top left.
#include "report/Expression.h"

#include <QByteArray>
#include <QColor>
#include <QPageSize>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

namespace report {

// An entry of the ordered variable list: a category heading or a variable whose value
// is an expression text (e.g. "3" or "'tekst'").
struct VariableEntry {
    bool isCategory = false;
    QString name;
    QString value;
    std::shared_ptr<Expression> expression; // parsed value; null for categories
};

struct Frame {
    enum Side { Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15 };
    enum Style { Solid, Dash, Dot, DashDot, Double };
    int sides = 0;
    double width = 0.2; // mm
    Style style = Solid;
    QColor color = Qt::black;
};

struct FontSpec {
    QString family = QStringLiteral("Liberation Sans");
    double size = 8; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

class ReportObject {
public:
    enum Kind { Text, Line, Rectangle, Picture, Barcode, RichText };
    virtual ~ReportObject() = default;
    virtual Kind kind() const = 0;

    int id = -1; // index in Template::objects(), set when the template is indexed
    QString name;
    QRectF rect; // mm, relative to the band
    QString visibleText;
    Expression visible;
    Frame frame;
    QColor fill; // invalid: no fill
};

class TextObject : public ReportObject {
public:
    Kind kind() const override { return Text; }
    TextTemplate text;
    FontSpec font;
    QColor color = Qt::black;
    Qt::Alignment hAlign = Qt::AlignLeft;
    Qt::Alignment vAlign = Qt::AlignTop;
    bool wordWrap = true;
    int rotation = 0; // 0, 90, 180, 270 degrees counter-clockwise
};

class LineObject : public ReportObject {
public:
    // Runs from rect.topLeft() to rect.bottomRight(); a zero width or height gives a
    // vertical or horizontal line. The frame's width, style and colour draw it.
    Kind kind() const override { return Line; }
};

class RectangleObject : public ReportObject {
public:
    RectangleObject() { frame.sides = Frame::All; }
    Kind kind() const override { return Rectangle; }
};

class PictureObject : public ReportObject {
public:
    enum Fit { Stretch, KeepAspect, Center, None };
    Kind kind() const override { return Picture; }
    QByteArray embedded; // picture stored in the template (PNG/JPEG/BMP bytes)
    TextTemplate source; // when set: an expression giving the picture bytes
    Fit fit = KeepAspect;
};

class BarcodeObject : public ReportObject {
public:
    enum Symbology { Code128, Ean13, QrCode };
    Kind kind() const override { return Barcode; }
    Symbology symbology = Code128;
    TextTemplate data;
    bool showText = true;
    double moduleWidth = 0.25; // mm
    double barHeight = 10;     // mm, linear symbols
    int rotation = 0;
    FontSpec font;
};

class RichTextObject : public ReportObject {
public:
    Kind kind() const override { return RichText; }
    TextTemplate source; // gives RTF (or plain text)
};

struct Band {
    enum Type { ReportTitle, PageHeader, PageFooter, Overlay, GroupHeader, GroupFooter, MasterData };
    Type type = MasterData;
    QString name;
    double height = 0;
    QString visibleText;
    Expression visible;
    QString conditionText;      // group header
    Expression condition;       // group header
    bool startNewPage = false;  // group header: a changed condition starts a new page
    QString dataset;            // master data: the report dataset's user name
    std::vector<std::unique_ptr<ReportObject>> objects;
};

struct TemplatePage {
    QString name;
    QString paper = QStringLiteral("A4"); // A3, A4, A5, B5, Letter, Legal or Custom
    QSizeF customSize;                     // mm, portrait, for Custom
    bool landscape = false;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    int columns = 1;
    double columnWidth = 0; // mm; 0 = the printable width divided by columns
    QString visibleText;
    Expression visible;
    std::vector<std::unique_ptr<Band>> bands;

    // Size of the sheet in mm, orientation applied.
    QSizeF size() const;
    QPageSize pageSize() const;
    QRectF printableRect() const;
    double effectiveColumnWidth() const;
    // Bands of a kind in template order (group headers outer first).
    std::vector<const Band *> bandsOf(Band::Type type) const;
};

class Template {
public:
    QString name; // the report's own name, which its print jobs carry; may be empty
    std::vector<VariableEntry> variables;
    QStringList datasets;
    QString startReportProcedure;
    std::vector<std::unique_ptr<TemplatePage>> pages;

    // Position of a variable in the list (categories take positions too), by exact,
    // case-sensitive name; -1 when absent.
    int variableIndex(const QString &name) const;
    const VariableEntry *findVariable(const QString &name) const;

    // Numbers the objects of all pages; objects() then finds them by id.
    void index();
    const std::vector<const ReportObject *> &objects() const { return objects_; }

private:
    std::vector<const ReportObject *> objects_;
};

// Paper names the template format knows, and their portrait size in mm.
bool paperSize(const QString &name, QSizeF *size);

} // namespace report
