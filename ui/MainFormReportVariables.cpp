// The values the print template asks the main window for while its pages are built.
// Every source is read afresh at each request; a name the window does not know leaves
// the value as the report engine passed it.
#include "data/DMUnit.h"
#include "data/SettingNames.h"
#include "dataset/CachedDataSet.h"
#include "dataset/Field.h"
#include "ui/MainFormUnit.h"

#include <QVariant>

void TMainForm::frxReportGetValue(const QString &VarName, QVariant &Value)
{
    if (VarName == QLatin1String("REGON"))
        Value = DM->GetRegonCode();
    if (VarName == QLatin1String("PrawoWykonywaniaZawodu"))
        Value = DM->GetPwzCode();
    if (VarName == QLatin1String("Drukarnia")) {
        QString footer = DM->ReadStringSetting(settings::StopkaDrukarni, QString());
        if (footer.isEmpty())
            Value = QStringLiteral("Wydruk własny");
        else
            Value = footer.replace(QStringLiteral("<br>"), QStringLiteral("\r\n"), Qt::CaseSensitive);
    }
    if (VarName == QLatin1String("LinieOddzielajace"))
        Value = DM->ReadBoolSetting(settings::LinieRozdzielajace, true);
    if (VarName == QLatin1String("Ramki"))
        Value = DM->ReadBoolSetting(settings::DrukujRamki, true);
    if (VarName == QLatin1String("MinRecepta"))
        Value = MinRecepta;
    if (VarName == QLatin1String("MaxRecepta"))
        Value = MaxRecepta;
    if (VarName == QLatin1String("IloscRecept"))
        Value = static_cast<qint32>(DM->RecCDS->recordCount());
    if (VarName == QLatin1String("DrukujOkladke"))
        Value = DrukujOkladke->isChecked();
    if (VarName == QLatin1String("NFZ")) {
        const dataset::Field &nfz = DM->SwCDS->fieldByName(QStringLiteral("SW_NFZ"));
        Value = nfz.isNull() ? QString() : nfz.asString();
    }
}
