#include "mime/MimeCompose.h"

#include "mime/GMimeSupport_p.h"

#include <iconv.h>

#include <iterator>
#include <mutex>

namespace mime {

namespace {

using detail::GObjectPtr;

/// Encoding a header field, GMime tries the charsets a text fits in; each try opens and
/// closes a converter, and the C library loads and unloads that charset's module every
/// time: tens of thousands of loads over a large export. Converters held open for the
/// process keep the modules loaded, so each try finds its module in memory.
void keepCharsetModulesLoaded()
{
    static constexpr const char *kCharsets[] = {
        "ISO-8859-1",   "ISO-8859-2",   "ISO-8859-3",  "ISO-8859-4",  "ISO-8859-5",
        "ISO-8859-7",   "ISO-8859-9",   "ISO-8859-13", "ISO-8859-15", "KOI8-R",
        "WINDOWS-1250", "WINDOWS-1251", "WINDOWS-1252"};
    // Held for the life of the process, on purpose; kept where a leak check sees them.
    [[maybe_unused]] static iconv_t held[std::size(kCharsets)];
    static std::once_flag once;
    std::call_once(once, [] {
        for (std::size_t i = 0; i < std::size(kCharsets); ++i)
            held[i] = iconv_open(kCharsets[i], "UTF-8");
    });
}

/// Control characters other than tab cannot stand in a header field, even encoded by
/// every reader: they are shown as blanks. The text itself is kept in the document.
QByteArray headerText(const QString &text)
{
    QString clean = text;
    for (QChar &c : clean) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    }
    return clean.toUtf8();
}

void addAddresses(GMimeMessage *message, GMimeAddressType type, const QStringList &addresses)
{
    InternetAddressList *list = g_mime_message_get_addresses(message, type);
    for (const QString &address : addresses) {
        const QByteArray text = headerText(address);
        GObjectPtr<InternetAddressList> parsed(
            internet_address_list_parse(nullptr, text.constData()));
        if (parsed && internet_address_list_length(parsed.get()) > 0)
            internet_address_list_append(list, parsed.get());
        else {
            GObjectPtr<InternetAddress> mailbox(internet_address_mailbox_new("", text.constData()));
            internet_address_list_add(list, mailbox.get());
        }
    }
}

GMimePart *textPart(const char *subtype, const QByteArray &utf8)
{
    GMimePart *part = GMIME_PART(g_mime_text_part_new_with_subtype(subtype));
    g_mime_text_part_set_charset(GMIME_TEXT_PART(part), "utf-8");
    GObjectPtr<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(utf8.constData(), utf8.size()));
    GObjectPtr<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.get());
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    return part;
}

/// The header block of one attachment part, as GMime encodes it.
QByteArray attachmentHead(const QString &name, GMimeFormatOptions *options)
{
    GObjectPtr<GMimePart> part(g_mime_part_new_with_type("application", "octet-stream"));
    g_mime_part_set_filename(part.get(), headerText(name).constData());
    g_mime_object_set_disposition(GMIME_OBJECT(part.get()), GMIME_DISPOSITION_ATTACHMENT);
    g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
    char *headers = g_mime_object_get_headers(GMIME_OBJECT(part.get()), options);
    QByteArray text(headers);
    g_free(headers);
    return text;
}

} // namespace

ComposedMessage composeMessage(const ComposedMail &mail)
{
    detail::ensureGMimeInitialised();
    keepCharsetModulesLoaded();
    GObjectPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    if (!mail.from.isEmpty())
        addAddresses(message.get(), GMIME_ADDRESS_TYPE_FROM, {mail.from});
    addAddresses(message.get(), GMIME_ADDRESS_TYPE_TO, mail.to);
    addAddresses(message.get(), GMIME_ADDRESS_TYPE_CC, mail.cc);
    addAddresses(message.get(), GMIME_ADDRESS_TYPE_BCC, mail.bcc);
    if (!mail.subject.isEmpty())
        g_mime_message_set_subject(message.get(), headerText(mail.subject).constData(), "utf-8");
    if (mail.date.isValid()) {
        GDateTime *date = g_date_time_new_from_unix_utc(mail.date.toSecsSinceEpoch());
        GTimeZone *zone = g_time_zone_new_offset(mail.date.offsetFromUtc());
        GDateTime *local = g_date_time_to_timezone(date, zone);
        g_mime_message_set_date(message.get(), local);
        g_date_time_unref(local);
        g_time_zone_unref(zone);
        g_date_time_unref(date);
    }
    if (!mail.messageId.isEmpty())
        g_mime_message_set_message_id(message.get(), mail.messageId.constData());

    GObjectPtr<GMimeObject> body(GMIME_OBJECT(textPart("plain", mail.text.toUtf8())));
    if (!mail.html.isEmpty()) {
        GObjectPtr<GMimeMultipart> alternative(g_mime_multipart_new_with_subtype("alternative"));
        g_mime_multipart_add(alternative.get(), body.get());
        GObjectPtr<GMimePart> html(textPart("html", mail.html));
        g_mime_multipart_add(alternative.get(), GMIME_OBJECT(html.get()));
        body.reset(GMIME_OBJECT(alternative.release()));
    }
    GObjectPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    const QByteArray boundary =
        mail.boundary.isEmpty() ? QByteArrayLiteral("=_mixed") : mail.boundary;
    g_mime_multipart_set_boundary(mixed.get(), boundary.constData());
    g_mime_multipart_add(mixed.get(), body.get());
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));

    GMimeFormatOptions *options = g_mime_format_options_clone(nullptr);
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    GObjectPtr<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), options, out.get());
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    QByteArray whole(reinterpret_cast<const char *>(bytes->data), int(bytes->len));

    // The message as GMime wrote it, with the body as the only part: the attachments go
    // in before its closing delimiter.
    ComposedMessage composed;
    const QByteArray delimiter = "--" + boundary;
    const qsizetype closing = whole.lastIndexOf(delimiter + "--");
    composed.head = closing >= 0 ? whole.left(closing) : whole;
    for (const QString &name : mail.attachmentNames)
        composed.partHeads.append(delimiter + "\r\n" + attachmentHead(name, options) + "\r\n");
    composed.tail = delimiter + "--\r\n";
    g_mime_format_options_free(options);
    return composed;
}

} // namespace mime
