// Feeds arbitrary bytes through everything that reads a message: the memo draft in
// both body modes, the grid summary and the attachment names.

#include "convert/CEmlConverter.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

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
    return 0;
}
