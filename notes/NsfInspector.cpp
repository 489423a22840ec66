/*
 * Reads a database into one JSON object and renders such an object as text. NsfInspect opens the
 * file and hands the connection to an Inspection, which runs its queries inside a single read
 * transaction. Its helpers return what they have and leave an error in a shared code; that code
 * stops further stepping and is checked at the end, so the caller gets a complete result or none.
 * Provenance comes last because it adds to the documents already collected. NsfInspectText needs
 * only the JSON, not the file.
 */
#include "notes/NsfInspector.h"

#include "notes/LNNote.h"
#include "notes/NsfFiles_p.h"
#include "notes/NsfItemCodec_p.h"
#include "notes/NsfProvenanceReader.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>

#include <sqlite3.h>

#include <algorithm>

namespace {

// Bounds the memory used for an attachment's content, whatever its size.
constexpr int kHashChunkBytes = 1024 * 1024;
// Longest value the text form shows whole.
constexpr int kTextValueMaxChars = 160;
// Both widths are passed negated to QString::arg, which then pads on the right.
constexpr int kNameColumnWidth = 12;
constexpr int kTypeColumnWidth = 9;

// The byte count is passed along, so text with an embedded NUL is not cut short; a NULL column
// gives an empty string.
QString columnText(sqlite3_stmt *stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

// Makes a deep copy, because SQLite's pointer is good only until the statement is stepped or
// reset.
QByteArray columnBytes(sqlite3_stmt *stmt, int column)
{
    const void *data = sqlite3_column_blob(stmt, column);
    return QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(stmt, column));
}

// A type without a word of its own keeps its number, as "raw" followed by the number, so it can
// still be told apart.
QString typeWord(int type)
{
    switch (type) {
    case LNITEMTYPE_TEXT:
        return QStringLiteral("text");
    case LNITEMTYPE_DATETIMES:
        return QStringLiteral("datetime");
    case LNITEMTYPE_HTML:
        return QStringLiteral("html");
    default:
        return QStringLiteral("raw%1").arg(type);
    }
}

// The JSON shape depends on the type and on how many values are decoded: exactly one gives a plain
// string, none or several give an array. A reader of the result must handle both.
QJsonValue itemValue(int type, int count, const QByteArray &stored)
{
    switch (type) {
    case LNITEMTYPE_TEXT:
    case LNITEMTYPE_DATETIMES: {
        const QStringList values = nsfcodec::decodeList(stored, count);
        if (values.size() == 1)
            return values.front();
        return QJsonArray::fromStringList(values);
    }
    case LNITEMTYPE_HTML:
        return QString::fromUtf8(stored);
    default:
        // Bytes of another type need not be valid text, and JSON has no binary value, so they are
        // carried as base64.
        return QString::fromLatin1(stored.toBase64());
    }
}

/// Runs the read queries of one inspection over one connection.
class Inspection {
public:
    explicit Inspection(sqlite3 *db) : m_db(db) {}

    // Writes `*out` only after the commit and the check of `m_rc`, so on failure the caller's
    // object is unchanged.
    LNSTATUS run(QJsonObject *out)
    {
        // One read transaction: one consistent moment even while a writer goes on.
        nsfsql::Transaction read(m_db, nsfsql::Transaction::Kind::Read);
        if (const int rc = read.begin())
            return fail(rc);
        QJsonObject result;
        result.insert(QStringLiteral("title"), title());
        result.insert(QStringLiteral("design"), design());
        result.insert(QStringLiteral("folders"), folders());
        result.insert(QStringLiteral("documents"), documents());
        // Must follow the insertion of "documents", which it reads back from `result` and extends.
        provenance(&result);
        if (const int rc = read.commit())
            return fail(rc);
        // The helpers cannot report failure through their return values; a list cut short by an
        // error is caught here and dropped.
        if (m_rc != SQLITE_OK)
            return nsfsql::statusFromSqlite(m_rc);
        *out = result;
        return LNNOERROR;
    }

private:
    LNSTATUS fail(int rc)
    {
        m_rc = rc;
        return nsfsql::statusFromSqlite(rc);
    }

    // On failure the handle is empty and the code is kept. Callers need not test the handle, since
    // next() treats an empty one as the end.
    nsfsql::StmtHandle prepare(const char *sql)
    {
        int rc = SQLITE_OK;
        nsfsql::StmtHandle stmt = nsfsql::prepare(m_db, sql, &rc);
        if (!stmt)
            m_rc = rc;
        return stmt;
    }

    /// Steps a statement; false at its end or on an error (which is kept).
    bool next(sqlite3_stmt *stmt)
    {
        // After an error anywhere in the inspection, each later loop ends at its first call
        // instead of reading on.
        if (!stmt || m_rc != SQLITE_OK)
            return false;
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            m_rc = rc;
        return false;
    }

    QString title()
    {
        nsfsql::StmtHandle stmt = prepare("SELECT value FROM meta WHERE key = 'title'");
        // A file without a title row gives an empty title, not an error.
        return next(stmt.get()) ? columnText(stmt.get(), 0) : QString();
    }

    QJsonArray design()
    {
        QJsonArray records;
        nsfsql::StmtHandle stmt = prepare("SELECT kind, name FROM design ORDER BY id");
        while (next(stmt.get())) {
            records.append(QJsonObject{{QStringLiteral("kind"), columnText(stmt.get(), 0)},
                                       {QStringLiteral("name"), columnText(stmt.get(), 1)}});
        }
        return records;
    }

    QJsonArray folders()
    {
        QJsonArray list;
        nsfsql::StmtHandle folder = prepare("SELECT id, name FROM folders ORDER BY name");
        nsfsql::StmtHandle members =
            prepare("SELECT note_id FROM folder_documents WHERE folder_id = ?1 ORDER BY note_id");
        // If `members` could not be prepared, `m_rc` is already set and this loop does not run, so
        // the empty handle is never bound.
        while (next(folder.get())) {
            QJsonArray ids;
            // Lives for one folder only, ending before `members` is bound to the next one.
            nsfsql::StmtScope scope(members.get());
            sqlite3_bind_int64(members.get(), 1, sqlite3_column_int64(folder.get(), 0));
            while (next(members.get()))
                ids.append(sqlite3_column_int64(members.get(), 0));
            list.append(QJsonObject{{QStringLiteral("name"), columnText(folder.get(), 1)},
                                    {QStringLiteral("documents"), ids}});
        }
        return list;
    }

    QJsonArray documents()
    {
        QJsonArray list;
        nsfsql::StmtHandle note = prepare("SELECT id FROM notes ORDER BY id");
        nsfsql::StmtHandle items = prepare(
            "SELECT name, type, value_count, value FROM items WHERE note_id = ?1 ORDER BY seq");
        nsfsql::StmtHandle attachments =
            prepare("SELECT id, name FROM attachments WHERE note_id = ?1 ORDER BY seq");
        // The item and attachment statements are prepared once and run again for each note. As
        // with folders, a failed prepare keeps the loop from starting.
        while (next(note.get())) {
            // Kept in a variable because it is bound to both inner statements and written to the
            // result.
            const sqlite3_int64 id = sqlite3_column_int64(note.get(), 0);
            QJsonArray itemList;
            {
                // The braces end this scope before the attachments are read and before `items` is
                // bound for the next note.
                nsfsql::StmtScope scope(items.get());
                sqlite3_bind_int64(items.get(), 1, id);
                while (next(items.get())) {
                    const int type = sqlite3_column_int(items.get(), 1);
                    itemList.append(
                        QJsonObject{{QStringLiteral("name"), columnText(items.get(), 0)},
                                    {QStringLiteral("type"), typeWord(type)},
                                    {QStringLiteral("value"),
                                     itemValue(type, sqlite3_column_int(items.get(), 2),
                                               columnBytes(items.get(), 3))}});
                }
            }
            QJsonArray attachmentList;
            {
                nsfsql::StmtScope scope(attachments.get());
                sqlite3_bind_int64(attachments.get(), 1, id);
                while (next(attachments.get())) {
                    QJsonObject attachment{
                        {QStringLiteral("name"), columnText(attachments.get(), 1)}};
                    // The selected id serves as the rowid for opening the content, so the "id"
                    // column of attachments has to stay the table's rowid.
                    digest(sqlite3_column_int64(attachments.get(), 0), &attachment);
                    attachmentList.append(attachment);
                }
            }
            list.append(QJsonObject{{QStringLiteral("id"), id},
                                    {QStringLiteral("items"), itemList},
                                    {QStringLiteral("attachments"), attachmentList}});
        }
        return list;
    }

    /// Where each document came from, the runs that wrote the file, and their problems.
    /// A file of the first schema has none: its documents get no "source" and both
    /// lists are empty.
    void provenance(QJsonObject *result)
    {
        QJsonArray runList, problemList;
        NsfProvenanceReader reader;
        QList<NsfProvenanceReader::Run> runs;
        QList<NsfProvenanceReader::Source> sources;
        QList<NsfProvenanceReader::Problem> problems;
        // Each step runs only if the one before succeeded, so the lists are used only when all
        // three were read.
        LNSTATUS status = reader.attach(m_db);
        if (status == LNNOERROR)
            status = reader.runs(&runs);
        if (status == LNNOERROR)
            status = reader.sources(&sources);
        if (status == LNNOERROR)
            status = reader.problems(&problems);
        if (status != LNNOERROR) {
            // An LNSTATUS does not fit in `m_rc`, so a failure here is recorded as a general
            // SQLite error, unless a more exact code is there already. Either way run() fails and
            // drops the partial result.
            if (m_rc == SQLITE_OK)
                m_rc = SQLITE_ERROR;
            return;
        }
        for (const NsfProvenanceReader::Run &run : runs) {
            // "ended" is null, not absent, while a run has no end; NsfInspectText relies on that
            // to show it as unfinished.
            runList.append(QJsonObject{
                {QStringLiteral("id"), qint64(run.id)},
                {QStringLiteral("started"), run.started},
                {QStringLiteral("ended"), run.ended ? QJsonValue(*run.ended) : QJsonValue()},
                {QStringLiteral("source_root"), QString::fromUtf8(run.sourceRoot)},
                {QStringLiteral("mode"), run.mode},
                {QStringLiteral("saved"), qint64(run.saved)},
                {QStringLiteral("present"), qint64(run.present)},
                {QStringLiteral("failed"), qint64(run.failed)},
                {QStringLiteral("skipped"), qint64(run.skipped)},
                {QStringLiteral("warnings"), qint64(run.warnings)},
                {QStringLiteral("stopped"), run.stopped}});
        }
        for (const NsfProvenanceReader::Problem &problem : problems) {
            // A `clearedBy` of 0 stands for a problem no run has cleared, and becomes null.
            problemList.append(QJsonObject{
                {QStringLiteral("run"), qint64(problem.runId)},
                {QStringLiteral("kind"), problem.kind},
                {QStringLiteral("path"), QString::fromUtf8(problem.path)},
                {QStringLiteral("reason"), problem.reason},
                {QStringLiteral("cleared_by"),
                 problem.clearedBy ? QJsonValue(qint64(problem.clearedBy)) : QJsonValue()}});
        }
        // Indexed by note id so that the documents are matched in one pass. Should two sources
        // name the same note, the later one replaces the earlier.
        QHash<qint64, QJsonObject> byNote;
        for (const NsfProvenanceReader::Source &source : sources) {
            byNote.insert(
                source.noteId,
                QJsonObject{{QStringLiteral("path"), QString::fromUtf8(source.path)},
                            {QStringLiteral("size"), qint64(source.size)},
                            {QStringLiteral("mtime"),
                             QDateTime::fromMSecsSinceEpoch(source.mtimeMs, Qt::UTC)
                                 .toString(Qt::ISODateWithMs)},
                            {QStringLiteral("sha256"), QString::fromLatin1(source.sha256.toHex())},
                            {QStringLiteral("message_id"),
                             source.messageId.isEmpty()
                                 ? QJsonValue()
                                 : QJsonValue(QString::fromUtf8(source.messageId))},
                            {QStringLiteral("run"), qint64(source.runId)}});
        }
        if (!byNote.isEmpty()) {
            // toArray() and toObject() return values, not references into `result`. A changed
            // document therefore has to be put back into the array, and the array back into
            // `result`, or the additions would be lost.
            QJsonArray documents = result->value(QLatin1String("documents")).toArray();
            for (qsizetype i = 0; i < documents.size(); ++i) {
                QJsonObject document = documents.at(i).toObject();
                const auto found =
                    byNote.constFind(document.value(QLatin1String("id")).toInteger());
                // A document without a recorded source stays as it is and gets no "source" key.
                if (found == byNote.cend())
                    continue;
                document.insert(QStringLiteral("source"), *found);
                documents.replace(i, document);
            }
            result->insert(QStringLiteral("documents"), documents);
        }
        result->insert(QStringLiteral("runs"), runList);
        result->insert(QStringLiteral("problems"), problemList);
    }

    /// Size and SHA-256 of one attachment, read in chunks so that a large one does
    /// not have to fit in memory.
    void digest(sqlite3_int64 rowid, QJsonObject *attachment)
    {
        // Stays null when the open fails; closing a null blob does nothing, so one close serves
        // both paths.
        sqlite3_blob *blob = nullptr;
        int rc = sqlite3_blob_open(m_db, "main", "attachments", "content", rowid, 0, &blob);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // After a failed open the size is 0, so the buffer is empty and the loop is skipped.
        const int size = rc == SQLITE_OK ? sqlite3_blob_bytes(blob) : 0;
        QByteArray chunk(std::min(size, kHashChunkBytes), Qt::Uninitialized);
        // A blob of 2.5 MiB is read at offsets 0, 1 MiB and 2 MiB, the last time with a length of
        // 512 KiB. An empty one is never read and gets the hash of empty input.
        for (int offset = 0; rc == SQLITE_OK && offset < size; offset += kHashChunkBytes) {
            const int length = std::min(kHashChunkBytes, size - offset);
            rc = sqlite3_blob_read(blob, chunk.data(), length, offset);
            hash.addData(QByteArrayView(chunk.constData(), length));
        }
        sqlite3_blob_close(blob);
        // Keeps an earlier error. The fields below are filled in even after a failure, but run()
        // then discards them.
        if (rc != SQLITE_OK && m_rc == SQLITE_OK)
            m_rc = rc;
        attachment->insert(QStringLiteral("size"), size);
        attachment->insert(QStringLiteral("sha256"), QString::fromLatin1(hash.result().toHex()));
    }

    // Borrowed: NsfInspect owns the connection and keeps it open until run() has returned.
    sqlite3 *m_db;
    // Never set back to SQLITE_OK, so one failure settles the outcome of the whole inspection.
    int m_rc = SQLITE_OK;
};

/// Text safe to print on a terminal: control characters become visible escapes.
QString printable(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // The three named escapes are tested first, since the range check further down covers them
        // too. Escape (0x1b) becomes "\x1b" and 0x07 becomes "\x07", padded to two digits; 0x7f to
        // 0x9f are control characters as well. A backslash in the text is left alone, so the
        // result is for reading, not for decoding back.
        const char16_t u = c.unicode();
        if (u == '\n')
            out += QLatin1String("\\n");
        else if (u == '\r')
            out += QLatin1String("\\r");
        else if (u == '\t')
            out += QLatin1String("\\t");
        else if (u < 0x20 || (u >= 0x7f && u < 0xa0))
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString shortened(const QString &text)
{
    // The limit counts characters before escaping, so the printed form can be longer. Cutting
    // first also means that no escape is split.
    if (text.size() <= kTextValueMaxChars)
        return printable(text);
    // A text of 200 characters shows its first 160, then "... (200 characters)".
    return printable(text.left(kTextValueMaxChars)) +
           QStringLiteral("... (%1 characters)").arg(text.size());
}

QString valueText(const QJsonValue &value)
{
    // Mirrors itemValue(): a single value is a string and is shown without quotes, while a list is
    // bracketed with each entry quoted.
    if (!value.isArray())
        return shortened(value.toString());
    QStringList parts;
    // Each entry is shortened on its own; the number of entries is not limited.
    for (const QJsonValue &entry : value.toArray())
        parts.append(QLatin1Char('"') + shortened(entry.toString()) + QLatin1Char('"'));
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}

QString idList(const QJsonArray &ids)
{
    if (ids.isEmpty())
        return QStringLiteral("no documents");
    QStringList parts;
    for (const QJsonValue &id : ids)
        parts.append(QString::number(id.toInteger()));
    // Ids 4 and 9 give "2 documents: 4, 9"; 4 alone gives "1 document: 4".
    return QStringLiteral("%1 document%2: %3")
        .arg(ids.size())
        .arg(ids.size() == 1 ? QString() : QStringLiteral("s"))
        .arg(parts.join(QLatin1String(", ")));
}

} // namespace

LNSTATUS NsfInspect(const QString &path, QJsonObject *out)
{
    // Refused before the file is touched.
    if (!out)
        return LNERR_INVALID_ARGUMENT;
    nsfsql::DbHandle db;
    // Opening may first roll back a journal left by a writer that died, which writes to the file.
    // The optional `recovered` argument is not passed, so the caller is not told.
    if (const LNSTATUS status = nsffiles::openForReading(path, &db))
        return status;
    // `db` outlives the temporary Inspection, which holds only the raw pointer.
    return Inspection(db.get()).run(out);
}

// Absent keys read as empty strings, zeros or empty arrays, so an incomplete object still gives
// text.
QString NsfInspectText(const QJsonObject &inspection)
{
    QString text;
    text += QStringLiteral("Title: %1\n")
                .arg(printable(inspection.value(QLatin1String("title")).toString()));

    const QJsonArray design = inspection.value(QLatin1String("design")).toArray();
    text += QStringLiteral("Design (%1 records):\n").arg(design.size());
    for (const QJsonValue &record : design) {
        text += QStringLiteral("  %1 %2\n")
                    .arg(record[QLatin1String("kind")].toString(), -kTypeColumnWidth)
                    .arg(printable(record[QLatin1String("name")].toString()));
    }

    const QJsonArray folders = inspection.value(QLatin1String("folders")).toArray();
    text += QStringLiteral("Folders (%1):\n").arg(folders.size());
    for (const QJsonValue &folder : folders) {
        // Both strings go into one arg() call, so a "%2" within a folder name is not taken for a
        // placeholder.
        text += QStringLiteral("  %1: %2\n")
                    .arg(printable(folder[QLatin1String("name")].toString()),
                         idList(folder[QLatin1String("documents")].toArray()));
    }

    const QJsonArray runs = inspection.value(QLatin1String("runs")).toArray();
    // The heading is left out when there are no runs, while the design, folder and document
    // headings appear even with a count of 0.
    if (!runs.isEmpty())
        text += QStringLiteral("Runs (%1):\n").arg(runs.size());
    for (const QJsonValue &run : runs) {
        // A null "ended" is tested before "stopped", so a run without an end shows as unfinished
        // whatever its "stopped" says. The "present" and "warnings" counts appear only in the
        // JSON.
        text += QStringLiteral("  %1: %2 from %3, %4, %5 saved, %6 failed, %7 skipped%8\n")
                    .arg(run[QLatin1String("id")].toInteger())
                    .arg(run[QLatin1String("started")].toString(),
                         printable(run[QLatin1String("source_root")].toString()),
                         run[QLatin1String("mode")].toString())
                    .arg(run[QLatin1String("saved")].toInteger())
                    .arg(run[QLatin1String("failed")].toInteger())
                    .arg(run[QLatin1String("skipped")].toInteger())
                    .arg(run[QLatin1String("ended")].isNull()
                             ? QStringLiteral(", unfinished: counted from what it stored")
                         : run[QLatin1String("stopped")].toBool() ? QStringLiteral(", stopped")
                                                                  : QString());
    }

    const QJsonArray documents = inspection.value(QLatin1String("documents")).toArray();
    text += QStringLiteral("Documents (%1):\n").arg(documents.size());
    for (const QJsonValue &document : documents) {
        text += QStringLiteral("\nDocument %1\n").arg(document[QLatin1String("id")].toInteger());
        for (const QJsonValue &item : document[QLatin1String("items")].toArray()) {
            // "Subject" is padded with five blanks to the column width of 12; a longer name is
            // printed whole and pushes the rest to the right.
            text += QStringLiteral("  %1 %2 %3\n")
                        .arg(printable(item[QLatin1String("name")].toString()), -kNameColumnWidth)
                        .arg(item[QLatin1String("type")].toString(), -kTypeColumnWidth)
                        .arg(valueText(item[QLatin1String("value")]));
        }
        // A missing "source" reads as an empty object, so the line is left out for documents
        // without provenance.
        if (const QJsonObject source = document[QLatin1String("source")].toObject();
            !source.isEmpty()) {
            text += QStringLiteral("  from %1 (%2 bytes, run %3)\n")
                        .arg(printable(source[QLatin1String("path")].toString()))
                        .arg(source[QLatin1String("size")].toInteger())
                        .arg(source[QLatin1String("run")].toInteger());
        }
        for (const QJsonValue &attachment : document[QLatin1String("attachments")].toArray()) {
            text += QStringLiteral("  attachment %1  %2 bytes  sha256 %3\n")
                        .arg(printable(attachment[QLatin1String("name")].toString()))
                        .arg(attachment[QLatin1String("size")].toInteger())
                        .arg(attachment[QLatin1String("sha256")].toString());
        }
    }
    return text;
}
