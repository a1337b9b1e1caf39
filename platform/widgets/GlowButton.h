#pragma once
// A toolbar button that glows under the mouse. Large buttons carry their picture above
// the caption. enabledChanged fires only when the button's own enabled state (what
// setEnabled() last set on it) really changes; disabling a parent greys the button but
// leaves its own state, as it does with a toolbar group that is switched off.
#include <QToolButton>

namespace widgets {

class GlowButton : public QToolButton {
    Q_OBJECT
public:
    explicit GlowButton(QWidget *parent = nullptr);
    // A large button: 32-pixel picture above a caption.
    static GlowButton *large(const QString &caption, const QIcon &icon, QWidget *parent = nullptr);

signals:
    void enabledChanged(bool enabled);

protected:
    void changeEvent(QEvent *event) override;

public:
    // The button's own enabled state, whatever its parents' states.
    bool ownEnabled() const { return !testAttribute(Qt::WA_ForceDisabled); }

private:
    bool lastEnabled_ = true;
};

} // namespace widgets
