#pragma once
// The range chooser "Importowanie pul recept z pliku XML": the ranges of the XML pool file
// last read (the data module's table VT) in a grid. "Wstaw" ends it with OK and the selected
// row as VT's current row; "Zamknij" ends it with Cancel. The title bar has no buttons.
#include <QDialog>

namespace dataset {
class DBGrid;
class DataAwareEnabler;
}
namespace widgets {
class GlowButton;
}

class TXMLForm : public QDialog {
    Q_OBJECT
public:
    explicit TXMLForm(QWidget *parent = nullptr);
    ~TXMLForm() override;

    dataset::DBGrid *DBAdvGrid1 = nullptr;
    widgets::GlowButton *DBAdvGlowButton1 = nullptr;
    widgets::GlowButton *CloseButton = nullptr;

    void DBAdvGlowButton1Click();
    void CloseButtonClick();

private:
    dataset::DataAwareEnabler *insertEnabler_ = nullptr;
};

// The chooser while an import shows it; nullptr otherwise.
extern TXMLForm *XMLForm;
