#pragma once
// The PDF export's files: written beside the target as hidden "<prefix>XXXXXX.pdf" files
// (or under no name at all) and put in the target's place when complete; see AtomicFile.
#include "core/AtomicFile.h"

namespace report {

class ScratchFile : public core::AtomicFile {
public:
    ScratchFile(const QString &dir, const QString &prefix) : AtomicFile(dir, prefix, QStringLiteral(".pdf")) {}
};

} // namespace report
