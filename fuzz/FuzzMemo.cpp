// Feeds arbitrary bytes through everything that reads a message: the memo draft in
// both body modes, the grid summary and the attachment names. A message read from the
// scan of its structure must read exactly as GMime's parser reads it.

#include "convert/CEmlConverter.h"
#include "tests/support/MimeReading.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static CEmlConverter engine;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    for (int html : {0, 1}) {
        engine.m_bHtmlBody = html;
        auto draft = engine.BuildMemo(bytes);
        (void)draft;
    }
    (void)engine.ReadSummary(bytes);
    (void)engine.GetAttachmentNames(bytes);

    if (mime::MimeMessage(bytes).readFromStructure()) {
        const QStringList scanned =
            testsupport::mimeReading(bytes, mime::MimeMessage::Reading::Any);
        const QStringList parsed =
            testsupport::mimeReading(bytes, mime::MimeMessage::Reading::ParserOnly);
        if (scanned != parsed) {
            for (qsizetype i = 0; i < std::min(scanned.size(), parsed.size()); ++i)
                if (scanned[i] != parsed[i])
                    std::fprintf(stderr, "scan:   %s\nparser: %s\n", qPrintable(scanned[i]),
                                 qPrintable(parsed[i]));
            std::abort();
        }
    }
    return 0;
}
