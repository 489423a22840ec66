#pragma once

#include "notes/LNStatus.h"
#include "notes/NsfSqlite_p.h"
#include "notes/NsfWriterLock_p.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

/// @short Reads the memos of a database one at a time, for an export: the folders, the
/// documents of each, and each document's items, source record and attachments, whose
/// bytes are handed out in pieces so that a large attachment never sits in memory whole.
///
/// The file is opened as NsfInspect opens it (nothing is written, not even beside it),
/// and the writer lock is held while the reader is open, so that no conversion writes
/// the file during the read and a file a conversion is writing is refused (LNERR_IN_USE).
/// One reader is used by one thread at a time.
class NsfMemoReader {
public:
    struct Folder {
        std::int64_t id = 0;
        QString name; ///< the full name, "\" nesting it
        std::int64_t documents = 0;
    };
    struct Item {
        QString name;
        int type = 0;       ///< LNITEMTYPE_TEXT, LNITEMTYPE_DATETIMES, LNITEMTYPE_HTML, other raw
        QStringList values; ///< text and date-time lists (date-times in ISO 8601 with offset)
        QByteArray raw;     ///< the bytes of any other type
    };
    struct Attachment {
        std::int64_t rowId = 0; ///< for readAttachment()
        QString name;
        std::int64_t size = 0;
    };
    struct Memo {
        std::int64_t noteId = 0;
        std::int64_t modifiedMs = 0; ///< when it was last saved, milliseconds since 1970 (UTC)
        QList<Item> items;           ///< in the order they were added
        QList<Attachment> attachments;
        QByteArray sourceSha256; ///< 32 bytes; empty for a memo without a source record
        QByteArray sourcePath;   ///< the message file, relative to the source root
        QByteArray messageId;    ///< UTF-8; empty when unknown
    };

    NsfMemoReader() = default;
    NsfMemoReader(const NsfMemoReader &) = delete;
    NsfMemoReader &operator=(const NsfMemoReader &) = delete;

    /// Opens a database of ours for reading: LNERR_IN_USE while a conversion writes it,
    /// otherwise what openForReading says (LNERR_NOT_A_DATABASE, LNERR_NEWER_SCHEMA ...).
    [[nodiscard]] LNSTATUS open(const QString &path);
    void close();

    /// One read transaction over every call between the two, so that an export
    /// describes one moment.
    [[nodiscard]] LNSTATUS beginRead();
    void endRead();

    [[nodiscard]] LNSTATUS title(QString *out);
    /// The folders that hold at least one document, by name.
    [[nodiscard]] LNSTATUS folders(QList<Folder> *out);
    /// The ids of the documents listed in a folder, ascending.
    [[nodiscard]] LNSTATUS documentsOfFolder(std::int64_t folderId, QList<std::int64_t> *out);
    /// The ids of the documents listed in no folder, ascending.
    [[nodiscard]] LNSTATUS unfiledDocuments(QList<std::int64_t> *out);
    /// One document without its attachments' bytes.
    [[nodiscard]] LNSTATUS readMemo(std::int64_t noteId, Memo *out);
    /// Hands the bytes of one attachment to `piece` in order, at most `pieceBytes` at a
    /// time; `piece` returns false to stop early (the result is then LNNOERROR).
    [[nodiscard]] LNSTATUS readAttachment(std::int64_t rowId, int pieceBytes,
                                          const std::function<bool(QByteArrayView)> &piece);

private:
    [[nodiscard]] LNSTATUS ids(sqlite3_stmt *stmt, QList<std::int64_t> *out);

    NsfWriterLock m_lock;
    QByteArray m_piece; ///< readAttachment()'s buffer, kept between attachments
    nsfsql::DbHandle m_db;
    bool m_hasSources = false;
    nsfsql::StmtHandle m_folders, m_documents, m_unfiled, m_note, m_items, m_attachments;
};
