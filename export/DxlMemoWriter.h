#pragma once

#include "mime/MimeCompose.h"
#include "notes/NsfMemoReader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class DxlOutputFile;

/// How the Body of an exported memo is written.
enum class DxlBodyShape {
    RichText, ///< the text as rich-text paragraphs, attachments referenced from it
    Mime,     ///< the whole memo as one MIME message in the document's <mime> element
};

/// @short Writes one memo as a DXL `<document>` that a Notes mail database shows as a
/// mail memo: its note info, its items in a memo's order, its Body and one `$FILE` per
/// attachment, whose bytes are read and base64-encoded a piece at a time.
///
/// What a Notes document cannot hold as it stands (summary text past the limits, a
/// field name too long) is changed so that the document stays importable, and each
/// change is named in `changes()`.
class DxlMemoWriter {
    struct Prepared;
    struct Attachment;

public:
    DxlMemoWriter(NsfMemoReader &reader, DxlBodyShape shape);

    /// @short What a memo's document is made of before its first byte is written: its
    /// items in order, its Body and, in the MIME shape, the message composed.
    class Staged {
        friend class DxlMemoWriter;
        std::shared_ptr<const Prepared> m_prepared;
        mime::ComposedMessage m_message;
        QByteArray m_unid;
        QStringList m_changes;
        QStringList m_details;
    };

    /// Works out the document for `memo` with the universal id `unid`. It reads nothing
    /// and changes nothing of this writer, so it may run on another thread while the
    /// writer writes an earlier memo: composing is most of a memo's cost.
    Staged stage(const NsfMemoReader::Memo &memo, const QByteArray &unid) const;

    /// Writes the document `staged` holds. False when the memo could not be read whole
    /// (error()); `out` may then hold part of the document, and the caller takes it back
    /// out.
    bool write(const Staged &staged, DxlOutputFile &out);
    bool write(const NsfMemoReader::Memo &memo, const QByteArray &unid, DxlOutputFile &out)
    {
        return write(stage(memo, unid), out);
    }

    /// What the last write changed to keep the memo importable, one line each.
    const QStringList &changes() const { return m_changes; }
    /// Routine adjustments of the last write that lose nothing (an attachment stored
    /// under a unique name shows its own name still), one line each.
    const QStringList &details() const { return m_details; }
    const QString &error() const { return m_error; }

    /// About how many bytes the document of `memo` takes, to start a new file in time.
    static qint64 estimatedBytes(const NsfMemoReader::Memo &memo);
    /// A digest of what the memo says, for the universal id of a memo without a source.
    static QByteArray contentDigest(const NsfMemoReader::Memo &memo);

    /// Longest summary text one item may hold, and all summary items of a document
    /// together; longer text would make the document fail to import.
    static constexpr qsizetype kSummaryItemBytes = 60000;
    static constexpr qsizetype kSummaryNoteBytes = 60000;
    /// Longest item name a Notes document takes.
    static constexpr qsizetype kItemNameChars = 32;

private:
    void prepare(const NsfMemoReader::Memo &memo, Prepared *prepared);
    void fitSummaryLimits(Prepared *prepared);
    void writeItems(const Prepared &prepared, bool beside, QByteArray *xml);
    void writeRichTextBody(const Prepared &prepared, QByteArray *xml);
    bool writeFiles(const Prepared &prepared, DxlOutputFile &out);
    mime::ComposedMessage composeMime(const Prepared &prepared, const QByteArray &unid);
    /// Writes an attachment's bytes as base64 lines ending in `lineEnd`, read a piece at a
    /// time; false when they could not be read (error()) or written.
    bool streamBase64(const Attachment &attachment, QByteArrayView lineEnd, DxlOutputFile &out);
    void appendCdata(const QByteArray &stream, QByteArray *xml);
    QByteArray attribute(const QString &text, const QString &what);

    NsfMemoReader &m_reader;
    DxlBodyShape m_shape;
    QStringList m_changes;
    QStringList m_details;
    QString m_error;
    QByteArray m_base64; ///< the encoding buffer, kept between attachments
};
