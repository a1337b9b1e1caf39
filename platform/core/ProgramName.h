#pragma once
// The program's name as the platform libraries put it into names of their own (files, MIME
// types, savepoints, log categories): taken from the application, never built in.
#include <QString>

namespace core {

// The application's name in lower case, with every character other than a letter a-z or a
// digit turned into a dash; "program" while the application has no name.
QString programToken();

} // namespace core
