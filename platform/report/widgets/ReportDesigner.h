#pragma once
// The template designer: a modal window that edits the report's template in place and
// saves it under the report's file name. The page view is a state machine (idle, move,
// resize, create) that changes the template only through DesignerModel, whose every
// change first takes a snapshot for undo.
#include "report/DesignerModel.h"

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
    void openTemplate(); // asks for a template file and loads it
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
