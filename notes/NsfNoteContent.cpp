/*
 * Copies the pending state behind a note handle into a plain content value, with names turned from
 * UTF-8 into QString and values left encoded until values() decodes them.
 */
#include "notes/NsfNoteContent.h"

#include "notes/NsfItemCodec_p.h"
#include "notes/NsfPendingNote_p.h"

QStringList NsfNoteContent::Item::values() const
{
    return nsfcodec::decodeList(value, valueCount);
}

NsfNoteContent nsfNoteContent(const LNNote &note)
{
    NsfNoteContent content;
    // A handle without a note gives empty content.
    if (!note.m_note)
        return content;
    for (const NsfPendingItem &item : note.m_note->items)
        content.items.push_back(
            {QString::fromUtf8(item.name), item.type, item.valueCount, item.value});
    for (const NsfPendingAttachment &attachment : note.m_note->attachments)
        content.attachments.push_back({QString::fromUtf8(attachment.name), attachment.content});
    return content;
}
