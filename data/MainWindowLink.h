#pragma once
// What the data module reads from and writes to the main window, and nothing more: the two
// list filters (menu ticks) that its datasets read before they open, and the status bar
// whose panels its handlers write. The main window implements it and hands itself to
// DM->MainWindow; tests use a fake.
#include <QString>

class MainWindowLink {
public:
    virtual ~MainWindowLink() = default;

    // "Pokazuj ukrytych": hidden providers are listed too.
    virtual bool ShowHiddenProvidersTicked() const = 0;
    // "Pokazuj wydrukowane recepty": printed (used) numbers are listed too.
    virtual bool ShowPrintedPrescriptionsTicked() const = 0;

    // Status bar panels, numbered from 0.
    enum StatusPanel { VersionPanel, SparePanel, ProvidersPanel, PrescriptionsPanel, UpdatePanel, LinkPanel };
    virtual void SetStatusPanelText(int panel, const QString &text) = 0;
    virtual void SetStatusPanelImageIndex(int panel, int imageIndex) = 0;
    virtual void SetStatusPanelHintTitle(int panel, const QString &title) = 0;
    // Paints the status bar at once, even while the main thread stays busy.
    virtual void UpdateStatusBar() = 0;
};
