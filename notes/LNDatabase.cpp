/*
 * Passes database calls on to a store that all copies of a handle share, so opening or closing the
 * file through one copy takes effect for the others. Folder and document calls hand out handles
 * holding a share of the same store, which therefore stays alive while one of them is left. Output
 * handles are filled in last, after the checks and store calls have succeeded.
 */
#include "notes/LNDatabase.h"

#include "notes/LNNote.h"
#include "notes/NsfFolderName_p.h"
#include "notes/NsfPendingNote_p.h"
#include "notes/NsfStore_p.h"

LNDatabase::LNDatabase() = default;
LNDatabase::~LNDatabase() = default;
LNDatabase::LNDatabase(const LNDatabase &) = default;
LNDatabase &LNDatabase::operator=(const LNDatabase &) = default;

LNSTATUS LNDatabase::Open()
{
    if (!m_store)
        return LNERR_NOT_OPEN;
    return m_store->open();
}

LNSTATUS LNDatabase::Close()
{
    // With no store there is nothing to close, so this succeeds where Open() fails.
    return m_store ? m_store->close() : LNNOERROR;
}

bool LNDatabase::WasRecovered() const
{
    return m_store && m_store->wasRecovered();
}

bool LNDatabase::IsOpen() const
{
    return m_store && m_store->isOpen();
}

LNSTATUS LNDatabase::SetTitle(const LNString &title)
{
    if (!m_store)
        return LNERR_NOT_OPEN;
    return m_store->setTitle(title.text());
}

LNSTATUS LNDatabase::BeginBatch()
{
    if (!m_store)
        return LNERR_NOT_OPEN;
    return m_store->beginBatch();
}

LNSTATUS LNDatabase::CommitBatch()
{
    if (!m_store)
        return LNERR_NOT_OPEN;
    return m_store->commitBatch();
}

LNString LNDatabase::GetTitle() const
{
    return m_store ? LNString(m_store->title()) : LNString();
}

QString LNDatabase::GetFilePath() const
{
    return m_path;
}

LNSTATUS LNDatabase::GetViewFolder(const LNString &name, LNViewFolder *folder)
{
    if (!folder)
        return LNERR_INVALID_ARGUMENT;
    // A failed look-up leaves an empty handle, never the folder it held before, so
    // nothing is filed into the wrong folder afterwards.
    *folder = LNViewFolder();
    if (!m_store)
        return LNERR_NOT_OPEN;
    if (!nsffolder::isValid(name.text()))
        return LNERR_INVALID_NAME;
    std::int64_t id = 0;
    bool isView = false;
    // A nonzero status is an error; the caller then keeps the empty handle set above.
    if (const LNSTATUS status = m_store->findFolder(name.text(), &id, &isView))
        return status;
    auto note = std::make_shared<NsfPendingNote>();
    // Neither kind is Document, so LNNote refuses items and attachments on such a note with
    // LNERR_INVALID_ARGUMENT.
    note->kind = isView ? NsfPendingNote::Kind::View : NsfPendingNote::Kind::Folder;
    note->id = id;
    note->name = name.text();
    folder->m_store = m_store;
    folder->m_note = std::move(note);
    return LNNOERROR;
}

LNSTATUS LNDatabase::CreateFolder(const LNString &name, LNViewFolder *folder)
{
    if (!folder)
        return LNERR_INVALID_ARGUMENT;
    *folder = LNViewFolder();
    if (!m_store)
        return LNERR_NOT_OPEN;
    if (!nsffolder::isValid(name.text()))
        return LNERR_INVALID_NAME;
    std::int64_t id = 0;
    if (const LNSTATUS status = m_store->createFolder(name.text(), &id))
        return status;
    auto note = std::make_shared<NsfPendingNote>();
    note->kind = NsfPendingNote::Kind::Folder;
    note->id = id;
    note->name = name.text();
    folder->m_store = m_store;
    folder->m_note = std::move(note);
    return LNNOERROR;
}

LNSTATUS LNDatabase::CreateDocument(LNDocument *document)
{
    if (!document)
        return LNERR_INVALID_ARGUMENT;
    // No store call follows that could report a closed file, so the open state is tested here; a
    // refused call leaves the caller's document as it was.
    if (!IsOpen())
        return LNERR_NOT_OPEN;
    *document = LNDocument();
    document->m_store = m_store;
    // The kind stays at its default, which must be Document for CreateItem to accept the note.
    document->m_note = std::make_shared<NsfPendingNote>();
    return LNNOERROR;
}
