/*
 * Files documents in a folder by checking both handles, then passing the work to the store they
 * share.
 */
#include "notes/LNNote.h"

#include "notes/NsfPendingNote_p.h"
#include "notes/NsfStore_p.h"

LNSTATUS LNViewFolder::FolderAddDocument(const LNDocument &document)
{
    if (!m_note)
        return LNERR_NOT_OPEN;
    // A view lists documents by what they hold; only a folder keeps a list.
    if (m_note->kind != NsfPendingNote::Kind::Folder)
        return LNERR_INVALID_ARGUMENT;
    // Stores are compared by pointer, so two store objects on one file count as different
    // databases.
    if (!document.m_note || document.m_store != m_store || document.GetNoteID() == 0)
        return LNERR_INVALID_ARGUMENT; // unsaved, or of another database
    return m_store->fileDocument(m_note->id, document.GetNoteID());
}

LNSTATUS LNViewFolder::SaveAndAddDocument(LNDocument &document)
{
    if (!m_note)
        return LNERR_NOT_OPEN;
    if (m_note->kind != NsfPendingNote::Kind::Folder)
        return LNERR_INVALID_ARGUMENT;
    if (!document.m_note || document.m_store != m_store ||
        document.m_note->kind != NsfPendingNote::Kind::Document)
        return LNERR_INVALID_ARGUMENT;
    // No saved id is required here, unlike in FolderAddDocument, because this call also writes the
    // document.
    return m_store->saveNote(*document.m_note, m_note->id);
}

LNString LNViewFolder::GetName() const
{
    return m_note ? LNString(m_note->name) : LNString();
}
