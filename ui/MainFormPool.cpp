// The main window's side of the pool editor: "Nowa pula" opens it.
#include "ui/ErrorReport.h"
#include "ui/MainFormUnit.h"
#include "ui/PulaReceptFormUnit.h"
#include "widgets/GlowButton.h"

void TMainForm::ConnectPool()
{
    connect(AddRecButton, &QToolButton::clicked, this, ui::guarded([this] { AddRecButtonClick(); }));
}

void TMainForm::AddRecButtonClick()
{
    // The dialog reloads the prescription list itself; its result tells nothing here.
    ShowPoolEditor(this);
}
