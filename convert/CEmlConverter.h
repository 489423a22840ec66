#pragma once

#include "convert/MemoDraft.h"
#include "core/MessageSummary.h"
#include "notes/LNDatabase.h"
#include "notes/LNNote.h"
#include "notes/LNNotesSession.h"
#include "store/MessageSummaryReader.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

/// @short The conversion engine: one saved message to one mail memo, and the summary
/// of a message for the grid.
///
/// Used by one thread at a time (the running flag admits one worker).
class CEmlConverter : public MessageSummaryReader {
public:
    CEmlConverter();
    ~CEmlConverter() override;

    LNNotesSession m_session;
    LNDatabase m_database;
    int m_bHtmlBody = 0;

    /// Result of WriteMemo with the reason of a failure, for the log.
    struct MemoResult {
        bool saved = false;
        LNSTATUS status = LNNOERROR;
        QString error; ///< empty when saved
    };

    /// Turns one message into a memo of m_database and files it in `folder`.
    /// Returns 1 when the memo was saved and filed, 0 when a store call failed.
    int WriteMemo(const QByteArray &bytes, LNViewFolder &folder);
    /// The same, with the reason of a failure.
    MemoResult WriteMemoEx(const QByteArray &bytes, LNViewFolder &folder);

    /// The two halves of WriteMemo, so that parsing the next message can overlap with
    /// storing the last one: BuildMemo is pure (no store access, any thread),
    /// StoreMemo does the store calls. The draft carries the decoded Subject and From,
    /// so a caller logging "Subject[From]" needs no second parse (ReadSummary).
    std::shared_ptr<MemoDraft> BuildMemo(const QByteArray &bytes) const;
    /// With `source`, where the memo came from is saved with it (see NsfRunJournal).
    MemoResult StoreMemo(const MemoDraft &draft, LNViewFolder &folder,
                         const NsfSourceRecord *source = nullptr);

    /// The memo StoreMemo would save for `draft`, written into `doc` (a document held in
    /// memory, say) and not saved: what a stored memo is compared with.
    MemoResult BuildDocument(const MemoDraft &draft, LNDocument &doc) const;

    MessageSummary ReadSummary(const QByteArray &bytes) override;
    /// A converter of its own: the summary depends on the bytes alone.
    std::unique_ptr<MessageSummaryReader> newReader() const override;
    /// Names of the attachments a memo of the message holds (named parts, and unnamed
    /// ones under the names a memo gives them), each followed by a comma, trailing
    /// commas removed.
    QString GetAttachmentNames(const QByteArray &bytes) const;
    /// The same names as a list, so a name with a comma stays whole.
    QStringList GetAttachmentNameList(const QByteArray &bytes) const;

    /// Bytes to text: UTF-8 when they hold a valid multi-byte UTF-8 sequence, else the
    /// fallback code page.
    static QString ToWideText(const QByteArray &bytes);
    /// Replaces \ / : * ? " < > | with blanks and control characters with "_".
    static QString MakeSafeFileName(const QString &name);
    /// The moment a Date header names; the conversion time when nothing parses.
    QDateTime ParseMailDate(const QString &dateHeader) const;

    /// The conversion's clock: it stands in for a date that does not parse, and dates the
    /// run that uses this engine. Tests set a fixed one.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    QDateTime now() const { return m_now(); }

private:
    /// Every item and attachment of the memo, in the order they are stored; a failing
    /// call throws, and the caller catches.
    static void fillMemo(LNDocument &doc, const MemoDraft &draft);
    static void writeHtmlBody(LNDocument &doc, const QByteArray &html);
    static void storeAttachment(LNDocument &doc, const MemoDraft::Attachment &attachment);

    MessageSummary m_summary;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
};
