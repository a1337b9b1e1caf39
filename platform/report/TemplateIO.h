#pragma once
// Reading and writing templates in the program's own XML format (files "*.fr3").
//
//   <report version="1" startReport="...">
//     <variables><category name="..."><variable name="Ilosc" value="3"/></category></variables>
//     <datasets><dataset name="Recepty"/></datasets>
//     <page name="..." paper="A4" orientation="landscape" columns="3" columnWidth="99" ...>
//       <band type="masterData" dataset="Recepty" height="210">
//         <text x="4" y="4" width="60" height="5" ...>Recepta [Recepty."REC_Numer"]</text>
//         <line/> <rect/> <picture/> <barcode/> <richtext/>
//       </band>
//     </page>
//   </report>
#include "report/Template.h"

#include <QByteArray>
#include <memory>

namespace report {

constexpr int TemplateFormatVersion = 1;

// Throws TemplateError naming the line and column of the fault.
std::unique_ptr<Template> readTemplate(const QByteArray &xml);
QByteArray writeTemplate(const Template &report);

} // namespace report
