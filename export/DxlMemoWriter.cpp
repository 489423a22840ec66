#include "export/DxlMemoWriter.h"

#include "convert/HtmlToText.h"
#include "export/DxlOutputFile.h"
#include "export/DxlText.h"
#include "mime/AddressList.h"
#include "mime/MimeCompose.h"
#include "notes/LNNote.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QSet>

#include <openssl/evp.h>

#include <algorithm>
#include <string_view>

namespace {

// Attachments are read and encoded in pieces of whole base64 lines (57 bytes make one
// line of 76 characters), so a large one never sits in memory whole.
constexpr int kBase64LineBytes = 57;
constexpr int kPieceBytes = kBase64LineBytes * 4096;

const char kHtmlAttachmentName[] = "body.html";

bool isAddressItem(const QString &name)
{
    return name == QLatin1String("From") || name == QLatin1String("SendTo") ||
           name == QLatin1String("CopyTo") || name == QLatin1String("BlindCopyTo");
}

qsizetype utf8Bytes(const QStringList &values)
{
    qsizetype bytes = 0;
    for (const QString &value : values)
        bytes += value.toUtf8().size();
    return bytes;
}

/// The name made unique among `taken` (compared without regard to case, as Notes finds
/// a $FILE by name): "a.txt", "a (2).txt", "a (3).txt" ...
QString uniqueName(QString name, QSet<QString> *taken)
{
    if (name.trimmed().isEmpty())
        name = QStringLiteral("attachment");
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    QString candidate = name;
    for (int n = 2; taken->contains(candidate.toCaseFolded()); ++n)
        candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
    taken->insert(candidate.toCaseFolded());
    return candidate;
}

} // namespace

struct DxlMemoWriter::Attachment {
    QString name;           ///< unique within the memo
    QString displayName;    ///< as the message named it
    std::int64_t rowId = 0; ///< 0: the bytes are `content`
    std::int64_t size = 0;
    QByteArray content;
};

struct DxlMemoWriter::Prepared {
    struct Item {
        QString name;
        bool datetime = false;
        bool list = false; ///< a text list even with one value
        QStringList values;
        bool summary = true;
    };
    QList<Item> items; ///< every item but Body and $FILE, in the memo's order
    QString text;      ///< the text body
    QByteArray html;   ///< the HTML body, UTF-8
    QStringList moved; ///< whole texts of items shortened to fit, for the Body
    struct Whole {
        QString name;
        QStringList values;
    };
    QList<Whole> wholes; ///< the values of items shortened to fit, as they were
    QList<Attachment> attachments;
    QDateTime posted;
    QByteArray fileTime; ///< created and modified of every $FILE
};

DxlMemoWriter::DxlMemoWriter(NsfMemoReader &reader, DxlBodyShape shape)
    : m_reader(reader), m_shape(shape)
{
}

qint64 DxlMemoWriter::estimatedBytes(const NsfMemoReader::Memo &memo)
{
    qint64 bytes = 2048;
    for (const NsfMemoReader::Item &item : memo.items)
        bytes += utf8Bytes(item.values) + item.raw.size() * 2;
    for (const NsfMemoReader::Attachment &attachment : memo.attachments)
        bytes += attachment.size / 3 * 4 + attachment.size / 50 + 512;
    return bytes;
}

QByteArray DxlMemoWriter::contentDigest(const NsfMemoReader::Memo &memo)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const NsfMemoReader::Item &item : memo.items) {
        hash.addData(item.name.toUtf8());
        hash.addData(QByteArrayView("\0", 1));
        for (const QString &value : item.values) {
            hash.addData(value.toUtf8());
            hash.addData(QByteArrayView("\0", 1));
        }
        hash.addData(item.raw);
        hash.addData(QByteArrayView("\1", 1));
    }
    for (const NsfMemoReader::Attachment &attachment : memo.attachments) {
        hash.addData(attachment.name.toUtf8());
        hash.addData(QByteArray::number(qlonglong(attachment.size)));
        hash.addData(QByteArrayView("\2", 1));
    }
    return hash.result();
}

QByteArray DxlMemoWriter::attribute(const QString &text, const QString &what)
{
    QByteArray out;
    if (dxl::appendAttribute(&out, text) > 0)
        m_changes.append(QStringLiteral("%1: characters XML cannot hold in a name are shown as "
                                        "U+FFFD")
                             .arg(what));
    return out;
}

void DxlMemoWriter::prepare(const NsfMemoReader::Memo &memo, Prepared *prepared)
{
    // The items a mail memo shows, in the order Notes writes them, then the rest.
    static const QStringList kOrder = {QStringLiteral("Form"),        QStringLiteral("From"),
                                       QStringLiteral("SendTo"),      QStringLiteral("CopyTo"),
                                       QStringLiteral("BlindCopyTo"), QStringLiteral("Subject"),
                                       QStringLiteral("PostedDate"),  QStringLiteral("$MessageID")};
    QList<Prepared::Item> known(kOrder.size()), others;
    QSet<QString> names;
    for (const NsfMemoReader::Item &item : memo.items) {
        if (item.name == QLatin1String("Body")) {
            if (item.type == LNITEMTYPE_HTML)
                prepared->html += item.raw;
            else if (item.type == LNITEMTYPE_TEXT)
                prepared->text += item.values.join(QLatin1Char('\n'));
            continue;
        }
        if (item.type != LNITEMTYPE_TEXT && item.type != LNITEMTYPE_DATETIMES) {
            m_changes.append(QStringLiteral("%1: an item of type %2 has no DXL form here; left out")
                                 .arg(item.name)
                                 .arg(item.type));
            continue;
        }
        Prepared::Item out;
        out.name = item.name;
        out.datetime = item.type == LNITEMTYPE_DATETIMES;
        out.values = item.values;
        if (isAddressItem(item.name)) {
            out.list = true;
            QStringList addresses;
            for (const QString &value : item.values)
                addresses += mime::splitAddresses(value);
            out.values = addresses;
        }
        const qsizetype slot = kOrder.indexOf(item.name);
        if (slot >= 0 && known[slot].name.isEmpty()) {
            known[slot] = out;
            continue;
        }
        if (out.name.size() > kItemNameChars || names.contains(out.name)) {
            const QString original = out.name;
            QString base = original.left(kItemNameChars - 3);
            for (int n = 2; names.contains(out.name) || out.name.size() > kItemNameChars; ++n)
                out.name = base + QStringLiteral("_%1").arg(n);
            m_changes.append(QStringLiteral("%1: item name over %2 characters or repeated, "
                                            "written as %3")
                                 .arg(original)
                                 .arg(kItemNameChars)
                                 .arg(out.name));
        }
        names.insert(out.name);
        others.append(out);
    }
    if (known[0].name.isEmpty())
        known[0] = {QStringLiteral("Form"), false, false, {QStringLiteral("Memo")}, true};
    if (known[7].name.isEmpty() && !memo.messageId.isEmpty())
        known[7] = {
            QStringLiteral("$MessageID"), false, false, {QString::fromUtf8(memo.messageId)}, true};
    for (const Prepared::Item &item : known) {
        if (!item.name.isEmpty()) {
            names.insert(item.name);
            prepared->items.append(item);
        }
    }
    prepared->items += others;
    for (const Prepared::Item &item : prepared->items) {
        if (item.name == QLatin1String("PostedDate") && !item.values.isEmpty())
            prepared->posted = QDateTime::fromString(item.values.front(), Qt::ISODate);
    }

    QSet<QString> taken;
    for (const NsfMemoReader::Attachment &attachment : memo.attachments) {
        Attachment out;
        out.name = uniqueName(attachment.name, &taken);
        out.displayName = attachment.name.trimmed().isEmpty() ? out.name : attachment.name;
        if (out.name != attachment.name)
            m_details.append(
                QStringLiteral("attachment \"%1\" stored as \"%2\" and shown under its own "
                               "name: Notes keys attachments by name, so names in one memo "
                               "must differ")
                    .arg(attachment.name, out.name));
        out.rowId = attachment.rowId;
        out.size = attachment.size;
        prepared->attachments.append(out);
    }
    if (!prepared->html.isEmpty()) {
        // The rich-text Body holds the HTML's text; the HTML itself travels beside it, so
        // nothing of the memo is lost. The MIME shape carries the HTML as a body part.
        if (m_shape == DxlBodyShape::RichText) {
            Attachment html;
            html.name = uniqueName(QString::fromLatin1(kHtmlAttachmentName), &taken);
            html.content = prepared->html;
            html.size = html.content.size();
            html.displayName = html.name;
            prepared->attachments.append(html);
        }
        if (prepared->text.isEmpty())
            prepared->text = htmlToText(prepared->html);
    }
    prepared->fileTime = dxl::datetime(QDateTime::fromMSecsSinceEpoch(memo.modifiedMs, Qt::UTC));
    fitSummaryLimits(prepared);
}

void DxlMemoWriter::fitSummaryLimits(Prepared *prepared)
{
    // An item too long for a summary item keeps what fits; its whole text goes into the
    // Body (or, in the MIME shape, stays whole in the message's header).
    for (Prepared::Item &item : prepared->items) {
        const qsizetype bytes = utf8Bytes(item.values);
        if (item.datetime || bytes <= kSummaryItemBytes)
            continue;
        QStringList kept;
        qsizetype used = 0;
        for (const QString &value : item.values) {
            const qsizetype size = value.toUtf8().size();
            if (used + size <= kSummaryItemBytes) {
                kept.append(value);
                used += size;
                continue;
            }
            if (kept.isEmpty()) {
                // One value too long on its own: its start, cut at a character.
                QString start = value.left(kSummaryItemBytes / 4);
                if (!start.isEmpty() && start.back().isHighSurrogate())
                    start.chop(1);
                kept.append(start + QStringLiteral(" [...]"));
            }
            break;
        }
        prepared->wholes.append({item.name, item.values});
        if (m_shape == DxlBodyShape::RichText)
            prepared->moved.append(QStringLiteral("%1: %2").arg(
                item.name, item.values.join(QLatin1String(item.list ? ", " : "\n"))));
        const QString keeps =
            kept.size() == 1 && item.values.size() == 1
                ? QStringLiteral("its first %1 characters").arg(kept.front().size() - 6)
                : QStringLiteral("%1 of its %2 values").arg(kept.size()).arg(item.values.size());
        m_changes.append(
            QStringLiteral("%1: %2 bytes of text is more than a Notes item holds in a document's "
                           "summary; the item keeps %3 and the whole text is in the %4")
                .arg(item.name)
                .arg(bytes)
                .arg(keeps, m_shape == DxlBodyShape::RichText ? QStringLiteral("Body")
                                                              : QStringLiteral("MIME header")));
        item.values = kept;
    }
    // All summary items together: the largest become non-summary items until they fit.
    qsizetype total = 0;
    for (const Prepared::Item &item : prepared->items)
        total += utf8Bytes(item.values);
    while (total > kSummaryNoteBytes) {
        Prepared::Item *largest = nullptr;
        for (Prepared::Item &item : prepared->items) {
            if (item.summary && item.name != QLatin1String("Form") &&
                (!largest || utf8Bytes(item.values) > utf8Bytes(largest->values)))
                largest = &item;
        }
        if (!largest)
            break;
        largest->summary = false;
        const qsizetype bytes = utf8Bytes(largest->values);
        total -= bytes;
        m_changes.append(QStringLiteral("%1: written as a non-summary item (%2 bytes), since the "
                                        "document's summary items together would pass 64 KB; "
                                        "views do not show it")
                             .arg(largest->name)
                             .arg(bytes));
    }
}

void DxlMemoWriter::writeItems(const Prepared &prepared, bool beside, QByteArray *xml)
{
    static const QStringList kBeside = {QStringLiteral("Form"), QStringLiteral("From"),
                                        QStringLiteral("SendTo"), QStringLiteral("Subject"),
                                        QStringLiteral("PostedDate")};
    for (const Prepared::Item &item : prepared.items) {
        if (beside && !kBeside.contains(item.name))
            continue;
        xml->append("<item name=");
        xml->append(attribute(item.name, QStringLiteral("item name")));
        if (!item.summary)
            xml->append(" summary='false'");
        xml->append('>');
        const bool list = item.list || item.values.size() != 1;
        if (item.datetime) {
            if (list)
                xml->append("<datetimelist>");
            for (const QString &value : item.values) {
                const QByteArray moment = dxl::datetime(QDateTime::fromString(value, Qt::ISODate));
                if (moment.isEmpty()) {
                    m_changes.append(QStringLiteral("%1: \"%2\" is no date-time; left out")
                                         .arg(item.name, value));
                    continue;
                }
                xml->append("<datetime>" + moment + "</datetime>");
            }
            if (list)
                xml->append("</datetimelist>");
        } else {
            if (list)
                xml->append("<textlist>");
            for (const QString &value : item.values) {
                xml->append("<text>");
                dxl::appendContent(xml, value);
                xml->append("</text>");
            }
            if (list)
                xml->append("</textlist>");
        }
        xml->append("</item>\n");
    }
}

void DxlMemoWriter::writeRichTextBody(const Prepared &prepared, QByteArray *xml)
{
    // A paragraph per block of lines, a <break/> per line end inside it: the importer
    // folds plain line ends inside a paragraph into blanks.
    xml->append("<item name='Body'><richtext>\n<pardef id='1'/>\n");
    QString text;
    for (const QString &whole : prepared.moved)
        text += whole + QStringLiteral("\n\n");
    text += prepared.text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList block;
    const auto flush = [&] {
        xml->append("<par def='1'>");
        dxl::appendContent(xml, block.join(QLatin1Char('\n')));
        xml->append("</par>\n");
        block.clear();
    };
    for (const QString &line : lines) {
        if (!line.isEmpty())
            block.append(line);
        else if (!block.isEmpty())
            flush();
        else
            xml->append("<par def='1'/>\n"); // a further blank line
    }
    if (!block.isEmpty())
        flush();
    for (const Attachment &attachment : prepared.attachments) {
        xml->append(
            "<par def='1'><attachmentref name=" +
            attribute(attachment.name, QStringLiteral("attachment name")) + " displayname=" +
            attribute(attachment.displayName, QStringLiteral("attachment name")) + "/></par>\n");
    }
    xml->append("</richtext></item>\n");
}

bool DxlMemoWriter::streamBase64(const Attachment &attachment, QByteArrayView lineEnd,
                                 DxlOutputFile &out)
{
    const auto encode = [this, lineEnd, &out](QByteArrayView piece) {
        // Line by line into one buffer kept between pieces: no allocation per piece.
        const qsizetype lines = (piece.size() + kBase64LineBytes - 1) / kBase64LineBytes;
        m_base64.resize(lines * (76 + lineEnd.size()));
        auto *to = reinterpret_cast<unsigned char *>(m_base64.data());
        const auto *from = reinterpret_cast<const unsigned char *>(piece.data());
        for (qsizetype at = 0; at < piece.size(); at += kBase64LineBytes) {
            const int length = int(std::min<qsizetype>(kBase64LineBytes, piece.size() - at));
            to += EVP_EncodeBlock(to, from + at, length);
            std::memcpy(to, lineEnd.data(), size_t(lineEnd.size()));
            to += lineEnd.size();
        }
        out.write(QByteArrayView(m_base64.constData(),
                                 to - reinterpret_cast<unsigned char *>(m_base64.data())));
        return !out.failed();
    };
    if (attachment.rowId == 0) {
        for (qsizetype at = 0; at < attachment.content.size(); at += kPieceBytes)
            encode(
                QByteArrayView(attachment.content.constData() + at,
                               std::min<qsizetype>(kPieceBytes, attachment.content.size() - at)));
        return !out.failed();
    }
    if (const LNSTATUS status = m_reader.readAttachment(attachment.rowId, kPieceBytes, encode)) {
        m_error = QStringLiteral("attachment \"%1\" could not be read: %2")
                      .arg(attachment.name, QString::fromUtf8(LNGetErrorMessage(status)));
        return false;
    }
    return !out.failed();
}

bool DxlMemoWriter::writeFiles(const Prepared &prepared, DxlOutputFile &out)
{
    for (const Attachment &attachment : prepared.attachments) {
        QByteArray head = "<item name='$FILE' summary='true'><object><file hosttype='msdos' "
                          "compression='none' flags='storedindoc' encoding='none' name=";
        head += attribute(attachment.name, QStringLiteral("attachment name"));
        head += " size='" + QByteArray::number(qlonglong(attachment.size)) + "'>";
        head += "<created><datetime>" + prepared.fileTime + "</datetime></created>";
        head += "<modified><datetime>" + prepared.fileTime + "</datetime></modified>";
        head += "<filedata>\n";
        out.write(head);
        if (!streamBase64(attachment, "\n", out))
            return false;
        out.write("</filedata></file></object></item>\n");
    }
    return true;
}

mime::ComposedMessage DxlMemoWriter::composeMime(const Prepared &prepared, const QByteArray &unid)
{
    QHash<QString, QStringList> values;
    for (const Prepared::Item &item : prepared.items)
        values.insert(item.name, item.values);
    // The header holds the whole text of an item the summary limits shortened.
    for (const Prepared::Whole &whole : prepared.wholes)
        values.insert(whole.name, whole.values);
    mime::ComposedMail mail;
    mail.from = values.value(QStringLiteral("From")).join(QLatin1String(", "));
    mail.to = values.value(QStringLiteral("SendTo"));
    mail.cc = values.value(QStringLiteral("CopyTo"));
    mail.bcc = values.value(QStringLiteral("BlindCopyTo"));
    mail.subject = values.value(QStringLiteral("Subject")).join(QLatin1Char(' '));
    mail.messageId = values.value(QStringLiteral("$MessageID")).value(0).trimmed().toUtf8();
    if (mail.messageId.startsWith('<') && mail.messageId.endsWith('>'))
        mail.messageId = mail.messageId.mid(1, mail.messageId.size() - 2);
    mail.date = prepared.posted;
    mail.text = prepared.text;
    mail.html = prepared.html;
    for (const Attachment &attachment : prepared.attachments)
        mail.attachmentNames.append(attachment.name);
    mail.boundary = "=_" + unid;
    return mime::composeMessage(mail);
}

void DxlMemoWriter::appendCdata(const QByteArray &stream, QByteArray *xml)
{
    // A CDATA section ends at the first "]]>": one in the text is split across two
    // sections. The stream is 7-bit; a control byte XML cannot hold would make the file
    // unreadable, so it becomes "?" and is named.
    static constexpr char kSplit[] = "]]><![CDATA[";
    xml->reserve(xml->size() + stream.size() + 16);
    const char *data = stream.constData();
    // The usual stream has neither: one pass that the compiler vectorises says so.
    unsigned char odd = 0;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        const auto u = static_cast<unsigned char>(data[i]);
        odd |= static_cast<unsigned char>((u >= 0x80) |
                                          (u < 0x20 && u != '\t' && u != '\r' && u != '\n'));
    }
    if (!odd &&
        std::string_view(data, size_t(stream.size())).find("]]>") == std::string_view::npos) {
        xml->append(stream);
        return;
    }
    int replaced = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        const auto u = static_cast<unsigned char>(data[i]);
        const bool bad = (u < 0x20 && u != '\t' && u != '\r' && u != '\n') || u >= 0x80;
        const bool endsSection = u == '>' && i >= 2 && data[i - 1] == ']' && data[i - 2] == ']';
        if (!bad && !endsSection)
            continue;
        xml->append(data + start, i - start);
        if (bad) {
            xml->append('?');
            ++replaced;
        } else {
            xml->append(kSplit);
            xml->append('>');
        }
        start = i + 1;
    }
    xml->append(data + start, stream.size() - start);
    if (replaced)
        m_changes.append(
            QStringLiteral("MIME: %1 bytes XML cannot hold written as \"?\"").arg(replaced));
}

DxlMemoWriter::Staged DxlMemoWriter::stage(const NsfMemoReader::Memo &memo,
                                           const QByteArray &unid) const
{
    // A writer of its own keeps what preparing notes apart from the memo being written.
    DxlMemoWriter scratch(m_reader, m_shape);
    auto prepared = std::make_shared<Prepared>();
    scratch.prepare(memo, prepared.get());
    Staged staged;
    if (m_shape == DxlBodyShape::Mime)
        staged.m_message = scratch.composeMime(*prepared, unid);
    staged.m_prepared = std::move(prepared);
    staged.m_unid = unid;
    staged.m_changes = std::move(scratch.m_changes);
    staged.m_details = std::move(scratch.m_details);
    return staged;
}

bool DxlMemoWriter::write(const Staged &staged, DxlOutputFile &out)
{
    m_changes = staged.m_changes;
    m_details = staged.m_details;
    m_error.clear();
    const Prepared &prepared = *staged.m_prepared;
    QByteArray xml = "<document form='Memo'>\n<noteinfo unid='" + staged.m_unid + "'/>\n";
    if (m_shape == DxlBodyShape::Mime) {
        // The message goes out in pieces: each attachment is encoded as it is read.
        const mime::ComposedMessage &message = staged.m_message;
        xml.append("<mime><![CDATA[");
        appendCdata(message.head, &xml);
        for (qsizetype i = 0; i < prepared.attachments.size(); ++i) {
            appendCdata(message.partHeads.value(i), &xml);
            out.write(xml);
            xml.clear();
            if (!streamBase64(prepared.attachments[i], "\r\n", out))
                return false;
        }
        appendCdata(message.tail, &xml);
        xml.append("]]></mime>\n");
        writeItems(prepared, true, &xml);
        xml.append("</document>\n");
        out.write(xml);
        return !out.failed();
    }
    writeItems(prepared, false, &xml);
    writeRichTextBody(prepared, &xml);
    out.write(xml);
    if (!writeFiles(prepared, out))
        return false;
    out.write("</document>\n");
    return !out.failed();
}
