/*
 * Colours a search edit by whether its text is found in a data set's field, and reports when the
 * keyboard focus leaves an edit. searchAsTyped looks up the trimmed text without regard to case,
 * as a partial key, and paints the edit red when nothing matches; setSearchEditColor records the
 * colour in a property that searchEditColor reads back.
 */
#include "ui/SearchEdit.h"

#include "data/TextTrim.h"
#include "dataset/DataSet.h"
#include "ui/ErrorReport.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QVariant>

namespace ui {

namespace {

class FocusOutWatcher : public QObject {
public:
    FocusOutWatcher(QObject *parent, std::function<void()> onExit) : QObject(parent), onExit_(std::move(onExit)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Focus lost to a popup or to another window does not count as leaving the edit, so
            // onExit is not run then.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                runGuarded(onExit_);
        }
        // The event is never consumed: the edit still handles its focus loss as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onExit_;
};

const char *const kColorProperty = "searchColor";

} // namespace

void searchAsTyped(QLineEdit *edit, dataset::DataSet &list, const QString &field)
{
    const QString key = textutil::trimControls(edit->text());
    const QColor window = QPalette().color(QPalette::Base);
    if (key.isEmpty()) {
        setSearchEditColor(edit, window);
        return;
    }
    const bool found =
        list.locate(field, key, dataset::LocateOption::CaseInsensitive | dataset::LocateOption::PartialKey);
    setSearchEditColor(edit, found ? window : QColor(255, 0, 0));
}

void onFocusMovedAway(QLineEdit *edit, std::function<void()> onExit)
{
    edit->installEventFilter(new FocusOutWatcher(edit, std::move(onExit)));
}

void setSearchEditColor(QLineEdit *edit, const QColor &color)
{
    // The window colour clears the style sheet so the edit looks as it does by default; any other
    // colour goes into both the style sheet and the palette.
    const bool window = color == QPalette().color(QPalette::Base);
    edit->setStyleSheet(window ? QString() : QStringLiteral("QLineEdit { background: %1; }").arg(color.name()));
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, color);
    edit->setPalette(p);
    edit->setProperty(kColorProperty, color);
}

QColor searchEditColor(const QLineEdit *edit)
{
    return edit->property(kColorProperty).value<QColor>();
}

} // namespace ui
