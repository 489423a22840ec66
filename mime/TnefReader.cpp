/*
 * Turns the bytes of a TNEF container into a TnefContent: attached files, HTML, RTF and plain
 * bodies, and the code page for their 8-bit text. TnefContent::read() has libytnef parse the
 * memory, settles the code page first because the name and body decoding depends on it, then
 * copies out attachments and bodies. Small helpers screen the library's variableLength values, so
 * an absent property becomes an empty result. The parse structure is freed when read() returns, so
 * results must be copies. isTnef() picks the message leaves worth handing to it.
 */
#include "mime/TnefReader.h"

#include "mime/LibraryPrinting_p.h"
#include "mime/MimeMessage.h"

#include <cstdlib>

extern "C" {
#include <ytnef.h>
}

namespace mime {

namespace {

/// Owns a parse of the library and frees it on every way out.
class TnefParse {
public:
    TnefParse() { TNEFInitialize(&m_tnef); }
    ~TnefParse() { TNEFFree(&m_tnef); }
    // A copy would share the library's pointers, and both destructors would free them.
    TnefParse(const TnefParse &) = delete;
    TnefParse &operator=(const TnefParse &) = delete;
    TNEFStruct *get() { return &m_tnef; }

private:
    TNEFStruct m_tnef;
};

bool present(const variableLength *value)
{
    // MAPI_UNDEFINED is the library's marker for a property not found, not a readable address, so
    // it is ruled out before any dereference.
    return value != MAPI_UNDEFINED && value && value->data && value->size > 0;
}

QByteArray bytesOf(const variableLength *value)
{
    // This constructor makes a deep copy, which outlives the parse. present() also keeps out
    // negative sizes, which QByteArray would take as a request to measure up to a NUL.
    return present(value) ? QByteArray(reinterpret_cast<const char *>(value->data), value->size)
                          : QByteArray();
}

/// A string property: 8-bit text ends at its NUL, and UTF-16 is read as such.
QString textProperty(MAPIProps *props, unsigned id, const QByteArray &codePage)
{
    if (variableLength *wide = MAPIFindProperty(props, PROP_TAG(PT_UNICODE, id)); present(wide)) {
        QString text =
            QString::fromUtf16(reinterpret_cast<const char16_t *>(wide->data), wide->size / 2);
        // Without a NUL indexOf() gives -1, and left(-1) returns the whole string.
        return text.left(text.indexOf(QChar(0)));
    }
    QByteArray narrow = bytesOf(MAPIFindProperty(props, PROP_TAG(PT_STRING8, id)));
    // truncate() does not read -1 as "keep everything", hence the explicit test for a missing NUL.
    narrow.truncate(narrow.indexOf('\0') < 0 ? narrow.size() : narrow.indexOf('\0'));
    return narrow.isEmpty() ? QString() : decodeText(narrow, codePage);
}

/// The charset of the file's 8-bit text, from the Windows code page it names.
QByteArray codePageName(const variableLength &page)
{
    if (!present(&page) || page.size < 4)
        return "windows-1252";
    // The number is stored little-endian: E4 04 00 00 gives 0x04E4, 1252, and so "windows-1252".
    const quint32 number = quint32(page.data[0]) | quint32(page.data[1]) << 8 |
                           quint32(page.data[2]) << 16 | quint32(page.data[3]) << 24;
    if (number == 65001)
        return "utf-8";
    if (number == 932)
        return "shift_jis";
    if (number == 936)
        return "gbk";
    if (number == 949)
        return "euc-kr";
    if (number == 950)
        return "big5";
    if (number >= 1250 && number <= 1258)
        return "windows-" + QByteArray::number(number);
    if (number == 20127)
        return "us-ascii";
    if (number == 28591)
        return "iso-8859-1";
    return "windows-1252";
}

TnefContent::File readAttachment(Attachment *attachment, const QByteArray &codePage)
{
    TnefContent::File file;
    file.name = textProperty(&attachment->MAPI, PR_ATTACH_LONG_FILENAME, codePage);
    if (file.name.isEmpty()) {
        QByteArray title = bytesOf(&attachment->Title);
        title.truncate(title.indexOf('\0') < 0 ? title.size() : title.indexOf('\0'));
        file.name = decodeText(title, codePage);
    }
    file.content = bytesOf(&attachment->FileData);
    if (file.content.isEmpty()) {
        // An embedded object: its data is a property, after the 16 bytes of its class id.
        const QByteArray object =
            bytesOf(MAPIFindProperty(&attachment->MAPI, PROP_TAG(PT_OBJECT, PR_ATTACH_DATA_OBJ)));
        // With 16 bytes or fewer nothing follows the class id, and the content stays empty; 20
        // bytes yield the last 4.
        if (object.size() > 16)
            file.content = object.mid(16);
    }
    return file;
}

} // namespace

TnefContent TnefContent::read(QByteArrayView bytes)
{
    TnefContent content;
    TnefParse parse;
    TNEFStruct *tnef = parse.get();
    tnef->Debug = 0;
    const detail::CapturedPrinting printing; // what the library says of damage, not on stdout
    // The library reads the memory and never writes to it.
    const int status = TNEFParseMemory(
        const_cast<BYTE *>(reinterpret_cast<const BYTE *>(bytes.data())), long(bytes.size()), tnef);
    if (status != 0) {
        // Collapsed to one line and capped at 200 characters, since the words end up inside a
        // message.
        QString words = QString::fromLatin1(printing.words()).simplified().left(200);
        while (words.endsWith(u':'))
            words.chop(1);
        content.problem =
            words.isEmpty() ? QStringLiteral("it is not in the TNEF format (error %1)").arg(status)
                            : QStringLiteral("the TNEF reader says: %1").arg(words);
        return content;
    }
    content.readable = true;
    content.codePage = codePageName(tnef->CodePage);

    // The list head is embedded in the structure and is not itself read as an attachment; the walk
    // starts at its successor.
    for (Attachment *attachment = tnef->starting_attach.next; attachment;
         attachment = attachment->next) {
        TnefContent::File file = readAttachment(attachment, content.codePage);
        // An empty file that has a name is still listed; only an entry with neither is dropped.
        if (!file.content.isEmpty() || !file.name.isEmpty())
            content.files.push_back(std::move(file));
    }

    MAPIProps *props = &tnef->MapiProperties;
    content.html = bytesOf(MAPIFindProperty(props, PROP_TAG(PT_BINARY, PR_BODY_HTML)));
    if (content.html.isEmpty())
        content.html = bytesOf(MAPIFindProperty(props, PROP_TAG(PT_STRING8, PR_BODY_HTML)));
    if (variableLength *rtf = MAPIFindProperty(props, PROP_TAG(PT_BINARY, PR_RTF_COMPRESSED));
        present(rtf)) {
        int size = 0;
        if (BYTE *plain = DecompressRTF(rtf, &size)) {
            content.rtf = QByteArray(reinterpret_cast<const char *>(plain), qMax(0, size));
            // The library hands over a malloc'ed buffer, released here once its bytes are copied.
            std::free(plain);
        }
    }
    content.html.truncate(content.html.indexOf('\0') < 0 ? content.html.size()
                                                         : content.html.indexOf('\0'));
    QByteArray body = bytesOf(&tnef->body);
    body.truncate(body.indexOf('\0') < 0 ? body.size() : body.indexOf('\0'));
    // The body attribute wins; the PR_BODY property, UTF-16 before 8-bit, serves only when it is
    // empty.
    content.plain = body.isEmpty() ? textProperty(props, PR_BODY, content.codePage)
                                   : decodeText(body, content.codePage);
    return content;
}

bool isTnef(const MimeLeaf &leaf)
{
    // The type is already lower case, so plain equality will do. The file name catches containers
    // sent under a generic type, in any spelling such as WINMAIL.DAT.
    return leaf.contentType == "application/ms-tnef" ||
           leaf.contentType == "application/vnd.ms-tnef" ||
           leaf.fileName().compare(QLatin1String("winmail.dat"), Qt::CaseInsensitive) == 0;
}

} // namespace mime
