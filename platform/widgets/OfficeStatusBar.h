#pragma once
// A status bar of numbered panels (from 0). Text panels show simple HTML and are sized
// to their text or given a width; links in them are drawn in the palette's link colour.
// Picture panels act as buttons and show a hint with a title and a note. The last panel
// takes the rest of the bar, at least its width. A left click on a panel is reported with
// the panel's index before a link in it is handled.
#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace widgets {

class ImageList;

class OfficeStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit OfficeStatusBar(QWidget *parent = nullptr);

    // width 0: the panel follows its text.
    int addTextPanel(int width = 0);
    int addImagePanel();
    int panelCount() const { return int(panels_.size()); }

    void setImages(const ImageList *images) { images_ = images; }
    void setPanelText(int index, const QString &text);
    QString panelText(int index) const;
    void setPanelImageIndex(int index, int imageIndex);
    int panelImageIndex(int index) const;
    void setPanelHint(int index, const QString &title, const QString &note);
    QString panelHintTitle(int index) const;
    QString panelHintNote(int index) const;
    QWidget *panelWidget(int index) const;
    // A grip at the right end that resizes a frameless window.
    void setSizeGripEnabled(bool on);

signals:
    void panelClicked(int index);
    void anchorClicked(const QString &target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    struct Panel {
        QWidget *widget = nullptr;
        QLabel *label = nullptr;
        QString text;
        int imageIndex = -1;
        QString hintTitle;
        QString hintNote;
        int width = 0;
    };
    void addPanel(Panel panel);
    void refreshHint(Panel &panel);

    QHBoxLayout *layout_;
    QList<Panel> panels_;
    const ImageList *images_ = nullptr;
    QWidget *grip_ = nullptr;
};

} // namespace widgets
