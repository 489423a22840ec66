/*
 * Gathers items and attachments in a pending note in memory and hands that note to the store as a
 * whole on Save(). The creating calls check the note's kind, the name and the size before they add
 * anything, so a refused call leaves the note unchanged. Copies of a handle share one pending
 * note: what is added through one is seen through the others.
 */
#include "notes/LNNote.h"

#include "notes/NsfItemCodec_p.h"
#include "notes/NsfPendingNote_p.h"
#include "notes/NsfStore_p.h"

#include <QFile>
#include <QFileInfo>

LNNote::LNNote() = default;
LNNote::~LNNote() = default;
LNNote::LNNote(const LNNote &) = default;
LNNote &LNNote::operator=(const LNNote &) = default;

bool LNNote::IsNull() const
{
    return !m_note;
}

std::int64_t LNNote::GetNoteID() const
{
    // Folders and views carry an id too, but give 0 here, as does a null handle.
    return m_note && m_note->kind == NsfPendingNote::Kind::Document ? m_note->id : 0;
}

namespace {

/// Why an item or attachment cannot be added to this note, or LNNOERROR.
LNSTATUS checkDocument(const std::shared_ptr<NsfPendingNote> &note)
{
    // A missing note, as after Close(), is told apart from a folder or view, which exists but
    // takes no items.
    if (!note)
        return LNERR_NOT_OPEN;
    return note->kind == NsfPendingNote::Kind::Document ? LNNOERROR : LNERR_INVALID_ARGUMENT;
}

/// The database's limit on one value; a document held in memory has none.
LNSTATUS checkSize(const std::shared_ptr<NsfStore> &store, std::int64_t bytes)
{
    return store ? store->checkValueSize(bytes) : LNNOERROR;
}

/// Adds an encoded item unless its row would be too large; `*index` is its position.
LNSTATUS appendItem(const std::shared_ptr<NsfStore> &store, NsfPendingNote &note,
                    NsfPendingItem pending, int *index)
{
    // The name counts towards the limit with the value, both in bytes: a 10-byte value under a
    // 4-byte name is checked as 14.
    if (const LNSTATUS status = checkSize(store, pending.value.size() + pending.name.size()))
        return status;
    // The position handed out stays right only as long as items are appended and never removed or
    // reordered.
    note.items.push_back(std::move(pending));
    *index = int(note.items.size()) - 1;
    return LNNOERROR;
}

} // namespace

LNSTATUS LNNote::CreateItem(const LNString &name, const LNText &value, LNITEMFLAGS flags,
                            LNITEMOPTION, LNItem *item)
{
    if (const LNSTATUS status = checkDocument(m_note))
        return status;
    if (name.isEmpty())
        return LNERR_INVALID_NAME;
    NsfPendingItem pending;
    pending.name = name.text().toUtf8();
    pending.type = LNITEMTYPE_TEXT;
    // The value's own summary mark can add the flag but never clears one the caller passed.
    pending.flags = flags | (value.summary() ? LNITEMFLAGS_SUMMARY : 0);
    // Null, not empty, selects the list form: an empty but non-null UTF-8 value is still one
    // value.
    if (!value.utf8Value().isNull()) {
        pending.valueCount = 1;
        pending.value = value.utf8Value(); // one value is stored as its UTF-8, shared here
    } else {
        pending.valueCount = int(value.values().size());
        pending.value = nsfcodec::encodeList(value.values());
    }
    pending.textValue = true;
    int index = -1;
    if (const LNSTATUS status = appendItem(m_store, *m_note, std::move(pending), &index))
        return status;
    if (item)
        item->m_index = index;
    return LNNOERROR;
}

LNSTATUS LNNote::CreateItem(const LNString &name, const LNDatetimes &value, LNITEMFLAGS flags,
                            LNITEMOPTION, LNItem *item)
{
    if (const LNSTATUS status = checkDocument(m_note))
        return status;
    if (name.isEmpty())
        return LNERR_INVALID_NAME;
    QStringList texts;
    for (const LNDatetime &datetime : value.values()) {
        // One invalid date refuses the whole item, before anything has been added to the note.
        if (!datetime.isValid())
            return LNERR_INVALID_ARGUMENT;
        texts.append(datetime.toIsoString());
    }
    NsfPendingItem pending;
    pending.name = name.text().toUtf8();
    pending.type = LNITEMTYPE_DATETIMES;
    pending.flags = flags;
    // A value that was never set gives an empty list, so the item is stored with a count of 0.
    pending.valueCount = int(texts.size());
    pending.value = nsfcodec::encodeList(texts);
    pending.textValue = true;
    int index = -1;
    if (const LNSTATUS status = appendItem(m_store, *m_note, std::move(pending), &index))
        return status;
    if (item)
        item->m_index = index;
    return LNNOERROR;
}

LNSTATUS LNNote::CreateItem(const LNString &name, LNITEMTYPE type, const void *data,
                            std::size_t length, LNITEMFLAGS flags, LNITEMOPTION, LNItem *item)
{
    if (const LNSTATUS status = checkDocument(m_note))
        return status;
    if (name.isEmpty())
        return LNERR_INVALID_NAME;
    // A null pointer is accepted with length 0 and gives an empty value.
    if (!data && length > 0)
        return LNERR_INVALID_ARGUMENT;
    // Checked before the bytes are copied.
    if (const LNSTATUS status = checkSize(m_store, std::int64_t(length)))
        return status;
    NsfPendingItem pending;
    pending.name = name.text().toUtf8();
    pending.type = type;
    pending.flags = flags;
    pending.valueCount = 1;
    // The bytes are copied, so the caller may free its buffer once this returns.
    pending.value = QByteArray(static_cast<const char *>(data), qsizetype(length));
    int index = -1;
    // This second check includes the name: 98 bytes under a 4-byte name are measured as 98 before
    // the copy and as 102 here.
    if (const LNSTATUS status = appendItem(m_store, *m_note, std::move(pending), &index))
        return status;
    if (item)
        item->m_index = index;
    return LNNOERROR;
}

LNSTATUS LNNote::CreateAttachment(const LNString &path, const LNString &attachmentName, bool,
                                  LNAttachment *attachment)
{
    if (const LNSTATUS status = checkDocument(m_note))
        return status;
    const QFileInfo info(path.text());
    // Without a given name the last part of the path is used: "/tmp/a.txt" gives "a.txt", while
    // "/tmp/" gives nothing and is refused.
    const QString name = attachmentName.isEmpty() ? info.fileName() : attachmentName.text();
    if (name.isEmpty())
        return LNERR_INVALID_NAME;
    // Only regular files: a device or a pipe has no end to read to.
    if (!info.isFile())
        return LNERR_ATTACHMENT_READ;
    // Tested before reading, so that an oversized file is not loaded into memory; the overload
    // called below measures the bytes actually read.
    if (const LNSTATUS status = checkSize(m_store, info.size()))
        return status;
    QFile file(path.text());
    if (!file.open(QIODevice::ReadOnly))
        return LNERR_ATTACHMENT_READ;
    QByteArray content = file.readAll();
    // readAll() returns what it got before a failure and no status, so without this test a cut-off
    // file would be attached as if whole.
    if (file.error() != QFileDevice::NoError)
        return LNERR_ATTACHMENT_READ;
    return CreateAttachment(content, LNString(name), attachment);
}

LNSTATUS LNNote::CreateAttachment(const QByteArray &content, const LNString &attachmentName,
                                  LNAttachment *attachment)
{
    if (const LNSTATUS status = checkDocument(m_note))
        return status;
    if (attachmentName.isEmpty())
        return LNERR_INVALID_NAME;
    if (const LNSTATUS status = checkSize(m_store, content.size()))
        return status;
    // Names are not compared: two attachments of the same name are both kept, told apart by
    // position.
    m_note->attachments.push_back({attachmentName.text().toUtf8(), content});
    if (attachment) {
        attachment->m_index = int(m_note->attachments.size()) - 1;
        attachment->m_name = attachmentName.text();
    }
    return LNNOERROR;
}

LNSTATUS LNNote::Save(int)
{
    // A document from InMemory() has a note but no store, so it ends here.
    if (!m_note || !m_store)
        return LNERR_NOT_OPEN;
    // A folder or view has no pending content to write; the status only tells whether the file is
    // open.
    if (m_note->kind != NsfPendingNote::Kind::Document)
        return m_store->isOpen() ? LNNOERROR : LNERR_NOT_OPEN;
    return m_store->saveNote(*m_note);
}

LNSTATUS LNNote::Close()
{
    // Nothing is saved here: unsaved content is lost with the last handle that shares the note,
    // while other copies keep theirs.
    m_note.reset();
    m_store.reset();
    return LNNOERROR;
}

LNDocument LNDocument::InMemory()
{
    LNDocument document;
    // The store stays null, which also lifts the size limit in checkSize().
    document.m_note = std::make_shared<NsfPendingNote>();
    return document;
}

LNSTATUS LNDocument::SetSource(const NsfSourceRecord &source)
{
    if (!m_note)
        return LNERR_NOT_OPEN;
    // A later call replaces the earlier source, which reaches the store as part of the note on
    // Save().
    m_note->source = source;
    return LNNOERROR;
}
