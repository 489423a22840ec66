#pragma once

#include "notes/LNDatetime.h"
#include "notes/LNStatus.h"
#include "notes/LNString.h"
#include "notes/LNText.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

class NsfStore;
struct NsfPendingNote;

using LNITEMTYPE = std::uint16_t;
constexpr LNITEMTYPE LNITEMTYPE_TEXT = 1280;
constexpr LNITEMTYPE LNITEMTYPE_DATETIMES = 1024;
/// Raw HTML, as written into a memo's Body in HTML mode.
constexpr LNITEMTYPE LNITEMTYPE_HTML = 21;

using LNITEMFLAGS = std::uint32_t;
/// The item is shown in views; set as well when an LNText asked for it.
constexpr LNITEMFLAGS LNITEMFLAGS_SUMMARY = 4;
/// Options are accepted for the callers' sake: every CreateItem appends its item after
/// the note's earlier items, whatever their names.
using LNITEMOPTION = std::uint32_t;

/// @short A handle on one item that was added to a note.
class LNItem {
public:
    bool IsNull() const { return m_index < 0; }
    int index() const { return m_index; }

private:
    friend class LNNote;
    int m_index = -1;
};

/// @short A handle on one attachment that was added to a note.
class LNAttachment {
public:
    bool IsNull() const { return m_index < 0; }
    QString GetAttachmentName() const { return m_name; }

private:
    friend class LNNote;
    int m_index = -1;
    QString m_name;
};

/// @short A note: a document or a folder. Items and attachments are kept in memory
/// and written in one transaction by Save, so a note is in the database whole or not
/// at all.
class LNNote {
public:
    LNNote();
    virtual ~LNNote();
    LNNote(const LNNote &);
    LNNote &operator=(const LNNote &);

    bool IsNull() const;
    /// Database id of a saved note, 0 before its first Save.
    std::int64_t GetNoteID() const;

    /// Adds a text item. Several items of one name are kept in order.
    [[nodiscard]] LNSTATUS CreateItem(const LNString &name, const LNText &value, LNITEMFLAGS flags,
                                      LNITEMOPTION options, LNItem *item = nullptr);
    /// Adds a date-time list item.
    [[nodiscard]] LNSTATUS CreateItem(const LNString &name, const LNDatetimes &value,
                                      LNITEMFLAGS flags, LNITEMOPTION options,
                                      LNItem *item = nullptr);
    /// Adds a raw item of any type, its bytes taken as they are.
    [[nodiscard]] LNSTATUS CreateItem(const LNString &name, LNITEMTYPE type, const void *data,
                                      std::size_t length, LNITEMFLAGS flags, LNITEMOPTION options,
                                      LNItem *item = nullptr);
    /// Attaches a file, read whole by this call (the caller may delete it right after).
    /// An empty attachment name means the file's own name. The file is stored as it is
    /// whatever `compress` says.
    [[nodiscard]] LNSTATUS CreateAttachment(const LNString &path, const LNString &attachmentName,
                                            bool compress = true,
                                            LNAttachment *attachment = nullptr);
    /// Attaches bytes held in memory under the given name.
    [[nodiscard]] LNSTATUS CreateAttachment(const QByteArray &content,
                                            const LNString &attachmentName,
                                            LNAttachment *attachment = nullptr);

    /// Writes the note, whole, in one transaction. Saving again rewrites it with all
    /// its items and attachments. Saving a folder writes nothing: its documents are
    /// written when they are filed.
    [[nodiscard]] LNSTATUS Save(int flags = 0);
    /// Releases the handle (unsaved changes are dropped); IsNull() is true after.
    [[nodiscard]] LNSTATUS Close();

protected:
    std::shared_ptr<NsfStore> m_store;
    std::shared_ptr<NsfPendingNote> m_note;
    friend class LNDatabase;
    friend class LNViewFolder;
    friend class NsfRunJournal;
    friend struct NsfNoteContent nsfNoteContent(const LNNote &note);
};

struct NsfSourceRecord;

/// @short A mail document.
class LNDocument : public LNNote {
public:
    /// A document of no database, held in memory only: it takes items and attachments as
    /// any other (without a database's size limit), and cannot be saved (LNERR_NOT_OPEN).
    /// What a memo would hold, built without writing anything.
    static LNDocument InMemory();
    /// Records the message file the document is made from; it is written with the
    /// document when SaveAndAddDocument files it during a run (see NsfRunJournal).
    [[nodiscard]] LNSTATUS SetSource(const NsfSourceRecord &source);
};

/// @short A folder: a named list of documents.
class LNViewFolder : public LNNote {
public:
    /// Lists a saved document in this folder (once; adding it again is a no-op), in a
    /// small write of its own. A view takes no documents (LNERR_INVALID_ARGUMENT).
    [[nodiscard]] LNSTATUS FolderAddDocument(const LNDocument &document);
    /// Saves the document and lists it in this folder in one transaction: after any
    /// failure or a killed process the document is either in this folder or not in the
    /// database. A view, or a folder of another database, takes nothing
    /// (LNERR_INVALID_ARGUMENT, nothing saved).
    [[nodiscard]] LNSTATUS SaveAndAddDocument(LNDocument &document);
    LNString GetName() const;
};
