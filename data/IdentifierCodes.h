#pragma once
// The coded identifiers that the prescription form prints for a provider, each ending in a
// check digit (numbers::ComputeCheckDigit). TDM::GetRegonCode / GetPwzCode apply them to the
// current provider row; a NULL column counts as the empty text.
#include <QString>

namespace idcodes {

// "2" + REGON + "000" + check digit; "0" for an empty REGON, and "0" too for a REGON holding
// anything but the digits 0-9, which has no check digit (the provider editor admits digits only).
QString RegonCode(const QString &regon);

// "30" + the first 7 ASCII digits of the licence number (zeros in front when fewer; every
// other character dropped) + check digit; "0" for an empty licence number.
QString PwzCode(const QString &licence);

} // namespace idcodes
