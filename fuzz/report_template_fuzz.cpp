// Fuzz target: the report template reader. Any input must either load or raise a
// TemplateError; a loaded template must write and read back.
#include "report/ReportErrors.h"
#include "report/TemplateIO.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char *>(data), qsizetype(size));
    std::unique_ptr<report::Template> report;
    try {
        report = report::readTemplate(xml);
    } catch (const report::TemplateError &) {
        return 0;
    }
    try {
        report::readTemplate(report::writeTemplate(*report)); // what we write we must read
    } catch (const report::TemplateError &) {
        std::abort();
    }
    return 0;
}
