#pragma once
// Names shared by the template reader and writer.
#include "report/Template.h"

namespace report::templatexml {

struct BandTypeName {
    Band::Type type;
    const char *name;
};
// The band types as the "type" attribute of <band> spells them.
inline constexpr BandTypeName bandTypes[] = {
    {Band::ReportTitle, "reportTitle"}, {Band::PageHeader, "pageHeader"},   {Band::PageFooter, "pageFooter"},
    {Band::Overlay, "overlay"},         {Band::GroupHeader, "groupHeader"}, {Band::GroupFooter, "groupFooter"},
    {Band::MasterData, "masterData"},
};

} // namespace report::templatexml
