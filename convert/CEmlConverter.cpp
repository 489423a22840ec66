#include "convert/CEmlConverter.h"

#include "convert/HtmlCharset.h"
#include "convert/HtmlToText.h"
#include "convert/MailDate.h"
#include "convert/MemoDraft.h"
#include "convert/MessageContent.h"
#include "convert/OutOfMemory.h"
#include "mime/MimeMessage.h"
#include "notes/NsfProvenance.h"

#include <algorithm>
#include <new>

namespace {

// Item flags and options as the mail template expects them.
constexpr LNITEMFLAGS kTextItemFlags = 4;
constexpr LNITEMOPTION kTextItemOption = 0x20000;
constexpr LNITEMFLAGS kHtmlItemFlags = 8;
constexpr LNITEMOPTION kHtmlItemOption = 0x10000;
// An HTML body up to this size is one item; a longer one is split into chunks.
constexpr qsizetype kHtmlSingleItemMax = 65533;
constexpr qsizetype kHtmlChunkSize = 32768;
// The most of a text item a Notes client shows: an item's value is at most 64 KB there
// (a summary item even less, 32 KB), and an editor opens no more. A longer Body is still
// stored whole here, but a reader in Notes sees only its beginning, so the log says so.
constexpr qsizetype kNotesTextItemMax = 65535;

/// A failing store call abandons the memo: thrown inside StoreMemo, caught there.
struct StoreFailure {
    LNSTATUS status;
    QString what;
};

void check(LNSTATUS status, const QString &what)
{
    if (status != LNNOERROR)
        throw StoreFailure{status, what};
}

QString extensionFor(const QByteArray &contentType)
{
    static const struct {
        const char *type;
        const char *ext;
    } known[] = {
        {"image/jpeg", ".jpg"},
        {"image/jpg", ".jpg"},
        {"image/pjpeg", ".jpg"},
        {"image/png", ".png"},
        {"image/gif", ".gif"},
        {"image/bmp", ".bmp"},
        {"image/tiff", ".tif"},
        {"image/svg+xml", ".svg"},
        {"image/webp", ".webp"},
        {"application/pdf", ".pdf"},
        {"application/zip", ".zip"},
        {"application/octet-stream", ".bin"},
        {"application/ms-tnef", ".dat"},
        {"application/pkcs7-signature", ".p7s"},
        {"application/x-pkcs7-signature", ".p7s"},
        {"application/pgp-signature", ".asc"},
        {"application/pgp-encrypted", ".asc"},
        {"text/plain", ".txt"},
        {"text/html", ".html"},
        {"text/calendar", ".ics"},
        {"text/x-vcard", ".vcf"},
        {"text/vcard", ".vcf"},
        {"text/csv", ".csv"},
        {"text/xml", ".xml"},
        {"text/enriched", ".txt"},
        {"text/rfc822-headers", ".txt"},
        {"message/delivery-status", ".txt"},
        {"message/disposition-notification", ".txt"},
        {"audio/mpeg", ".mp3"},
        {"audio/wav", ".wav"},
        {"video/mp4", ".mp4"},
    };
    for (const auto &k : known) {
        if (contentType == k.type)
            return QString::fromLatin1(k.ext);
    }
    const int slash = contentType.indexOf('/');
    const QByteArray sub = slash >= 0 ? contentType.mid(slash + 1) : QByteArray();
    // A short, plain subtype makes a readable extension ("x-foo" → ".x-foo" is not).
    bool plain = !sub.isEmpty() && sub.size() <= 8;
    for (char c : sub)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    return plain ? QLatin1Char('.') + QString::fromLatin1(sub) : QStringLiteral(".bin");
}

/// "image001.png" style name for a part that carries none, from its type.
QString generatedName(const mime::MimeLeaf &leaf, int number)
{
    QString prefix = QStringLiteral("attachment");
    if (leaf.mainType == "image" || leaf.mainType == "audio" || leaf.mainType == "video")
        prefix = QString::fromLatin1(leaf.mainType);
    else if (leaf.mainType == "message")
        prefix = QStringLiteral("message");
    const QByteArray type =
        leaf.contentType.isEmpty() ? QByteArray("text/plain") : leaf.contentType;
    const QString ext =
        leaf.mainType == "message" && (type == "message/rfc822" || type == "message/global")
            ? QStringLiteral(".eml")
            : extensionFor(type);
    return prefix + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')) + ext;
}

/// The name an attachment is stored under: its own name made safe, else one made up
/// from the forwarded subject or the type, so that no part is stored nameless.
QString attachmentName(const mime::MimeLeaf &leaf, int *generatedCounter)
{
    QString name = CEmlConverter::MakeSafeFileName(leaf.fileName()).trimmed();
    if (name.isEmpty() && leaf.mainType == "message" && !leaf.enclosedSubject.isEmpty()) {
        QString subject = leaf.enclosedSubject;
        subject.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        name = CEmlConverter::MakeSafeFileName(subject.simplified().left(200));
        if (!name.isEmpty())
            name += QStringLiteral(".eml");
    }
    if (name.isEmpty())
        name = generatedName(leaf, ++*generatedCounter);
    return name;
}

/// The name a carried file is stored under: its own made safe, else a made-up one.
QString carriedName(const QString &name, int *generatedCounter)
{
    const QString safe = CEmlConverter::MakeSafeFileName(name).trimmed();
    return !safe.isEmpty() ? safe
                           : QStringLiteral("attachment%1.bin")
                                 .arg(++*generatedCounter, 3, 10, QLatin1Char('0'));
}

/// One attachment a memo of the message holds: a part, or a file carried inside one.
struct PlannedAttachment {
    QString name;
    std::size_t leaf = 0;                                 ///< the part, when not carried
    const MessageContent::CarriedFile *carried = nullptr; ///< the carried file
};

/// The memo's attachments in order: each part that is no body, followed by the files it
/// carries (a TNEF's); then the files uuencoded in the text. The preview lists the same.
std::vector<PlannedAttachment> plannedAttachments(const mime::MimeMessage &message,
                                                  const MessageContent &content)
{
    std::vector<PlannedAttachment> plan;
    int generated = 0;
    auto addCarriedBy = [&](std::size_t leaf) {
        for (const MessageContent::CarriedFile &file : content.carriedFiles)
            if (file.leaf == leaf)
                plan.push_back({carriedName(file.name, &generated), leaf, &file});
    };
    for (std::size_t i : content.otherLeaves) {
        plan.push_back({attachmentName(message.leaves()[i], &generated), i, nullptr});
        addCarriedBy(i);
    }
    for (const MessageContent::CarriedFile &file : content.carriedFiles) {
        const auto &others = content.otherLeaves;
        if (std::find(others.begin(), others.end(), file.leaf) == others.end())
            plan.push_back({carriedName(file.name, &generated), file.leaf, &file});
    }
    return plan;
}

/// Bytes from `offset` up to `max` that end at a character boundary: each item is text
/// of its own, so none may end inside a UTF-8 sequence.
qsizetype utf8ChunkLength(const QByteArray &utf8, qsizetype offset, qsizetype max)
{
    qsizetype length = std::min(max, utf8.size() - offset);
    if (offset + length < utf8.size()) {
        // Back off while the next chunk would start on a continuation byte.
        qsizetype cut = length;
        while (cut > 0 && (static_cast<unsigned char>(utf8[offset + cut]) & 0xC0) == 0x80)
            --cut;
        if (cut > 0)
            length = cut;
    }
    return length;
}

QByteArray withoutNul(QByteArray bytes)
{
    // A NUL would end the body early in readers that treat it as a C string.
    if (bytes.contains('\0'))
        bytes.replace('\0', QByteArray());
    return bytes;
}

} // namespace

CEmlConverter::CEmlConverter() = default;
CEmlConverter::~CEmlConverter() = default;

QString CEmlConverter::ToWideText(const QByteArray &bytes)
{
    return mime::decodeText(bytes);
}

QString CEmlConverter::MakeSafeFileName(const QString &name)
{
    QString safe = name;
    for (QChar &c : safe) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            c = QLatin1Char('_'); // a control character shows as nothing, or breaks a line
            continue;
        }
        switch (c.unicode()) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            c = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return safe;
}

QDateTime CEmlConverter::ParseMailDate(const QString &dateHeader) const
{
    if (auto parsed = parseRfc5322Date(dateHeader))
        return *parsed;
    // Whole seconds, as a parsed date has: a stored time never carries a fraction.
    const QDateTime now = m_now();
    return now.addMSecs(-now.time().msec());
}

namespace {

/// An HTML body whose text was made from its first part only is kept whole beside that
/// text, as an attachment that opens as the page it was, and the memo says so.
void keepWholeHtml(const std::vector<const MessageContent::BodyPart *> &shortened, MemoDraft *draft)
{
    constexpr double kMebibyte = 1024.0 * 1024.0;
    for (std::size_t n = 0; n < shortened.size(); ++n) {
        MemoDraft::Attachment kept;
        kept.name =
            n == 0 ? QStringLiteral("Body.html") : QStringLiteral("Body %1.html").arg(n + 1);
        kept.content = htmlcharset::declaringUtf8(shortened[n]->text).toUtf8();
        draft->warnings << QStringLiteral("the HTML body is %1 MiB, too long to be converted "
                                          "whole: the text is made from its first %2 MiB, and "
                                          "the whole HTML is kept as the attachment \"%3\"")
                               .arg(kept.content.size() / kMebibyte, 0, 'f', 1)
                               .arg(kMaxHtmlToTextBytes / kMebibyte, 0, 'f', 0)
                               .arg(kept.name);
        draft->attachments.push_back(std::move(kept));
    }
}

} // namespace

std::shared_ptr<MemoDraft> CEmlConverter::BuildMemo(const QByteArray &bytes) const
{
    auto draft = std::make_shared<MemoDraft>();
    const mime::MimeMessage message(bytes);

    draft->from = message.header("From");
    draft->copyTo = message.header("CC");
    draft->blindCopyTo = message.header("BCC");
    draft->subject = message.header("Subject");
    draft->sendTo = message.header("To");
    if (auto date = message.header("Date")) {
        draft->postedDateIsConversionTime = !parseRfc5322Date(*date);
        draft->postedDate = ParseMailDate(*date);
    }
    draft->messageId = message.header("Message-ID").value_or(QString()).trimmed();

    const MessageContent content = readMessageContent(message);
    draft->warnings = content.problems;
    // An empty file, or bytes that are no mail at all, still becomes a (blank) memo, so
    // nothing given is dropped; the line says why it is blank.
    if (message.headerFieldCount() == 0)
        draft->warnings.prepend(QStringLiteral("has no message header fields"));
    if (message.wasTruncated())
        draft->warnings << message.truncation();
    for (const PlannedAttachment &planned : plannedAttachments(message, content)) {
        MemoDraft::Attachment attachment;
        attachment.name = planned.name;
        if (planned.carried) {
            attachment.content = planned.carried->content;
        } else {
            QString problem;
            attachment.content = message.content(planned.leaf, &problem);
            if (!problem.isEmpty())
                draft->warnings
                    << QStringLiteral("attachment \"%1\": %2").arg(attachment.name, problem);
        }
        draft->attachments.push_back(std::move(attachment));
    }

    const QString html = m_bHtmlBody ? content.htmlBody() : QString();
    if (!html.isEmpty()) {
        draft->bodyKind = MemoDraft::BodyKind::Html;
        draft->bodyHtml = withoutNul(html.toUtf8());
    } else {
        std::vector<const MessageContent::BodyPart *> shortened;
        draft->bodyText = m_bHtmlBody ? content.plainBodyUtf8() : content.textBodyUtf8(&shortened);
        if (!draft->bodyText.isEmpty())
            draft->bodyKind = MemoDraft::BodyKind::Text;
        keepWholeHtml(shortened, draft.get());
        if (draft->bodyText.size() > kNotesTextItemMax)
            draft->warnings << QStringLiteral(
                                   "the Body is %1 bytes of text, more than the 64 KB of a "
                                   "text item a Notes client shows; it is stored whole")
                                   .arg(draft->bodyText.size());
    }
    return draft;
}

void CEmlConverter::fillMemo(LNDocument &doc, const MemoDraft &draft)
{
    LNText form;
    form << LNString("Memo");
    check(doc.CreateItem("Form", form, kTextItemFlags, kTextItemOption),
          QStringLiteral("write Form"));

    auto writeText = [&](const char *item, const std::optional<QString> &value, bool append) {
        if (!value)
            return;
        LNText text;
        if (append)
            text << LNStringTranslate(*value);
        else
            text.SetValue(LNStringTranslate(*value), true);
        check(doc.CreateItem(item, text, kTextItemFlags, kTextItemOption),
              QStringLiteral("write %1").arg(QLatin1String(item)));
    };
    writeText("From", draft.from, false);
    writeText("CopyTo", draft.copyTo, false);
    writeText("BlindCopyTo", draft.blindCopyTo, false);
    writeText("Subject", draft.subject, true);
    writeText("SendTo", draft.sendTo, false);

    if (draft.postedDate) {
        LNDatetimes dates;
        dates.SetValue(LNDatetime::fromLocal(draft.postedDate->toLocalTime()));
        check(doc.CreateItem("PostedDate", dates, kTextItemFlags, kTextItemOption),
              QStringLiteral("write PostedDate"));
    }

    for (const MemoDraft::Attachment &attachment : draft.attachments)
        storeAttachment(doc, attachment);

    LNText type;
    type.SetValue(LNString("Memo"), true);
    check(doc.CreateItem("Type", type, kTextItemFlags, kTextItemOption),
          QStringLiteral("write Type"));

    if (draft.bodyKind == MemoDraft::BodyKind::Text) {
        LNText body;
        body.SetUtf8Value(draft.bodyText, true);
        check(doc.CreateItem("Body", body, kTextItemFlags, kTextItemOption),
              QStringLiteral("write Body"));
    } else if (draft.bodyKind == MemoDraft::BodyKind::Html) {
        writeHtmlBody(doc, draft.bodyHtml);
    }
}

namespace {

QString failureText(const QString &what, LNSTATUS status)
{
    return QStringLiteral("could not %1: %2 (status %3)")
        .arg(what, QString::fromUtf8(LNGetErrorMessage(status)))
        .arg(status);
}

} // namespace

CEmlConverter::MemoResult CEmlConverter::BuildDocument(const MemoDraft &draft,
                                                       LNDocument &doc) const
{
    MemoResult result;
    try {
        fillMemo(doc, draft);
        result.saved = true;
    } catch (const StoreFailure &failure) {
        result.status = failure.status;
        result.error = failureText(failure.what, failure.status);
    } catch (const std::bad_alloc &) {
        result.status = LNERR_NO_MEMORY;
        result.error = failureText(QStringLiteral("build the memo"), LNERR_NO_MEMORY);
    }
    return result;
}

CEmlConverter::MemoResult CEmlConverter::StoreMemo(const MemoDraft &draft, LNViewFolder &folder,
                                                   const NsfSourceRecord *source)
{
    MemoResult result;
    try {
        LNDocument doc;
        check(m_database.CreateDocument(&doc), QStringLiteral("create the document"));
        fillMemo(doc, draft);
        if (source)
            check(doc.SetSource(*source), QStringLiteral("record the memo's source"));
        // One transaction: a memo is in its folder or not in the database at all, so no
        // failure or kill can leave a document that no folder lists. Its source record
        // goes with it.
        check(folder.SaveAndAddDocument(doc), QStringLiteral("save the memo in its folder"));
        result.saved = true;
    } catch (const StoreFailure &failure) {
        result.status = failure.status;
        result.error = failureText(failure.what, failure.status);
    } catch (const std::bad_alloc &) {
        // The copies a huge memo needs on its way into the store: this memo fails, the
        // run goes on, and the memory is back once the draft is dropped.
        result.status = LNERR_NO_MEMORY;
        result.error = QStringLiteral("%1 (status %2)")
                           .arg(QLatin1String(kOutOfMemoryReason))
                           .arg(LNERR_NO_MEMORY);
    }
    return result;
}

void CEmlConverter::writeHtmlBody(LNDocument &doc, const QByteArray &html)
{
    LNItem item;
    if (html.size() <= kHtmlSingleItemMax) {
        check(doc.CreateItem("Body", LNITEMTYPE_HTML, html.constData(), std::size_t(html.size()),
                             kHtmlItemFlags, kHtmlItemOption, &item),
              QStringLiteral("write Body"));
        return;
    }
    // Long bodies go in consecutive chunks; readers join the "Body" items in order.
    for (qsizetype offset = 0, length = 0; offset < html.size(); offset += length) {
        length = utf8ChunkLength(html, offset, kHtmlChunkSize);
        check(doc.CreateItem("Body", LNITEMTYPE_HTML, html.constData() + offset,
                             std::size_t(length), kHtmlItemFlags, kHtmlItemOption, &item),
              QStringLiteral("write Body"));
    }
}

void CEmlConverter::storeAttachment(LNDocument &doc, const MemoDraft::Attachment &attachment)
{
    // Stored straight from memory: no attachment ever passes through a file, so no
    // name from the message can steer a path and nothing is left behind on disk.
    check(doc.CreateAttachment(attachment.content, LNStringTranslate(attachment.name)),
          QStringLiteral("store attachment \"%1\"").arg(attachment.name));
}

CEmlConverter::MemoResult CEmlConverter::WriteMemoEx(const QByteArray &bytes, LNViewFolder &folder)
{
    return StoreMemo(*BuildMemo(bytes), folder);
}

int CEmlConverter::WriteMemo(const QByteArray &bytes, LNViewFolder &folder)
{
    return WriteMemoEx(bytes, folder).saved ? 1 : 0;
}

std::unique_ptr<MessageSummaryReader> CEmlConverter::newReader() const
{
    return std::make_unique<CEmlConverter>();
}

MessageSummary CEmlConverter::ReadSummary(const QByteArray &bytes)
{
    m_summary = MessageSummary();
    const mime::MimeMessage message(bytes);
    m_summary.strTo = message.header("To").value_or(QString());
    m_summary.strFrom = message.header("From").value_or(QString());
    m_summary.strSubject = message.header("Subject").value_or(QString());
    m_summary.strDate = message.header("Date").value_or(QString());
    m_summary.bHasAttachment = carriesAttachment(message);
    return m_summary;
}

QStringList CEmlConverter::GetAttachmentNameList(const QByteArray &bytes) const
{
    QStringList names;
    const mime::MimeMessage message(bytes);
    for (const PlannedAttachment &planned :
         plannedAttachments(message, readMessageContent(message)))
        names.append(planned.name);
    return names;
}

QString CEmlConverter::GetAttachmentNames(const QByteArray &bytes) const
{
    QString joined;
    for (const QString &name : GetAttachmentNameList(bytes))
        joined += name + QLatin1Char(',');
    while (joined.endsWith(QLatin1Char(',')))
        joined.chop(1);
    return joined;
}
