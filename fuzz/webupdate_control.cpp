// The update control file as the server sends it: the signed reader must reject anything
// not signed with the key, and the entry reader (run on every input, as if the signature
// had verified) must never crash and must only ever accept plain file names and versions.
#include "webupdate/ControlFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QByteArray key = QByteArray::fromBase64("ojRmcoDe+wJeSDXSf6mNcQwy3q9rhoTpnidUDV2PNB4=");
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (webupdate::parseControlFile(input, key))
        std::abort(); // nobody holds the private half of this key
    if (input.size() > webupdate::kMaxControlFileSize)
        return 0;
    if (const auto c = webupdate::parseControlBody(input)) {
        if (!webupdate::isValidVersion(c->version))
            std::abort();
        for (const webupdate::UpdateFile &f : c->files) {
            if (!webupdate::isSafeFileName(f.name) || f.size < 0 || f.sha256.size() != 32)
                std::abort();
        }
        (void)webupdate::compareVersions(c->version, QStringLiteral("1.0.0.0"));
    }
    return 0;
}
