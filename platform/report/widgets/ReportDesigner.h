#pragma once
// The template designer: a modal window that edits the report's template in place and
// saves it under the report's file name. The page view is a state machine (idle, move,
// resize, create) that changes the template only through DesignerModel, whose every
// change first takes a snapshot for undo.
#include <QDialog>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QDoubleSpinBox;
class QLabel;

namespace report {

class ReportEngine;
class ReportObject;
struct Band;
struct TemplatePage;

// Defaults for a new template and where the open dialog starts.
struct DesignerSettings {
    QString defaultPaper = QStringLiteral("A4");
    bool defaultLandscape = false;
    double defaultLeftMargin = 10, defaultRightMargin = 10, defaultTopMargin = 10, defaultBottomMargin = 10; // mm
    QString defaultFontFamily = QStringLiteral("Arial");
    int defaultFontPixels = 13; // character height in pixels (96 per inch)
    QString templatesExt = QStringLiteral("fr3");
    QString openDir;
};

// Where an object sits in the template: page, band and position on the band.
struct ObjectRef {
    int page = -1, band = -1, object = -1;
    bool isValid() const { return object >= 0; }
    bool operator==(const ObjectRef &) const = default;
};

// Edits of the template as the designer makes them. Every edit takes a snapshot of the
// whole template first; undo() puts the last snapshot back.
class DesignerModel {
public:
    DesignerModel(ReportEngine &engine, const DesignerSettings &settings);

    ReportEngine &engine() const { return engine_; }
    const DesignerSettings &settings() const { return settings_; }

    // A template without pages gets one page with one data band, from the defaults.
    void ensurePage();
    TemplatePage *page(int index) const;
    Band *band(const ObjectRef &ref) const;
    ReportObject *object(const ObjectRef &ref) const;
    // The object under a point of a page (mm, page coordinates), topmost first.
    ObjectRef objectAt(int page, QPointF mm) const;
    // Band under a point, and the page-coordinate rectangle of a band or an object.
    int bandAt(int page, double yMm) const;
    QRectF bandRect(int page, int band) const;
    QRectF objectRect(const ObjectRef &ref) const;

    enum class NewKind { Text, Rectangle, Line, Barcode };
    ObjectRef addObject(int page, int band, NewKind kind, QRectF rectOnBand);
    void deleteObject(const ObjectRef &ref);
    void setObjectRect(const ObjectRef &ref, QRectF rectOnBand);
    // Text of a text object, data of a barcode, source of a picture or rich text.
    QString objectText(const ObjectRef &ref) const;
    void setObjectText(const ObjectRef &ref, const QString &text); // ExpressionError when it does not parse
    void setObjectName(const ObjectRef &ref, const QString &name);
    void setFontSize(const ObjectRef &ref, double points);
    void setBold(const ObjectRef &ref, bool bold);

    // Takes a snapshot for undo; the edit functions above call it themselves.
    void snapshot();
    bool canUndo() const { return !undo_.empty(); }
    void undo();
    bool isModified() const { return modified_; }
    void setModified(bool modified) { modified_ = modified; }

private:
    ReportEngine &engine_;
    DesignerSettings settings_;
    std::vector<QByteArray> undo_;
    bool modified_ = false;
};

class DesignerPageView;

class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    ReportDesigner(ReportEngine &engine, const DesignerSettings &settings, QWidget *parent = nullptr);
    ~ReportDesigner() override;

    DesignerModel &model() { return model_; }
    DesignerPageView *view() const { return view_; }
    ObjectRef selection() const;
    void select(const ObjectRef &ref);

    // Saves under the report's file name; the open and save-as dialogs can be replaced by tests.
    bool save();
    bool saveAs();
    void open();
    std::function<QString(bool save)> askFileName;
    void undo();
    void deleteSelection();
    void applyProperties();
    // Closing asks whether to save a changed template.
    void reject() override;

private:
    void refresh();
    void showProperties();
    QString fileCaption() const;

    DesignerModel model_;
    DesignerPageView *view_ = nullptr;
    QComboBox *pageBox_ = nullptr;
    QLineEdit *nameEdit_ = nullptr;
    QLineEdit *textEdit_ = nullptr;
    QDoubleSpinBox *x_ = nullptr, *y_ = nullptr, *w_ = nullptr, *h_ = nullptr, *fontSize_ = nullptr;
    QCheckBox *bold_ = nullptr;
    QLabel *kindLabel_ = nullptr;
    bool updating_ = false;
};

} // namespace report
