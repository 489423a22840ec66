#include "convert/MessageContent.h"

#include "convert/HtmlCharset.h"
#include "convert/HtmlToText.h"
#include "convert/RtfToText.h"
#include "mime/Charset.h"
#include "mime/FlowedText.h"
#include "mime/MimeMessage.h"
#include "mime/TnefReader.h"
#include "mime/UuencodedBlocks.h"

#include <QRegularExpression>

namespace {

using Kind = MessageContent::BodyPart::Kind;

bool isPlainType(const mime::MimeLeaf &leaf)
{
    // A text leaf with no content type counts as plain; other text types, such as text/calendar,
    // do not and so end up in otherLeaves.
    return leaf.isText() && (leaf.contentType.isEmpty() || leaf.contentType == "text/plain");
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

/// HTML without a declared charset is read in the one its own meta tag names.
QString decodeHtml(const QByteArray &bytes, const QByteArray &declared)
{
    // A known declared charset wins over the meta tag. When neither is known, the declared name is
    // passed on unchanged.
    if (!mime::charset::isKnown(declared)) {
        const QByteArray own = htmlcharset::declared(bytes);
        if (mime::charset::isKnown(own))
            return mime::decodeText(bytes, own);
    }
    return mime::decodeText(bytes, declared);
}

/// Text joined as one body: each piece on a line of its own.
template <typename Text> void appendText(Text &body, const Text &text)
{
    if (!text.isEmpty() && !body.isEmpty() && !body.endsWith('\n'))
        body += '\n';
    body += text;
}

bool keepsUtf8(const QByteArray &charsetName)
{
    return !mime::charset::isKnown(charsetName) || charsetName == "utf-8" ||
           charsetName == "utf8" || charsetName == "us-ascii";
}

/// Bytes the UTF-8 form of `text` takes.
qsizetype utf8Length(QStringView text)
{
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            length += 1;
        } else if (c < 0x800) {
            length += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            length += 4;
            ++i;
        } else {
            length += 3;
        }
    }
    return length;
}

/// A long text in its charset as UTF-8: the message's own bytes, shared rather than
/// copied, when it already is UTF-8; else a piece at a time, each ending at a line break
/// (no charset of mail carries a character across one), so no more than a piece is ever
/// held as UTF-16. The pieces are converted twice, to size the result first: growing an
/// array that large copies it.
QByteArray largeTextAsUtf8(const mime::MimeMessage &message, const QByteArray &owned,
                           QByteArrayView text, const QByteArray &charsetName)
{
    if (keepsUtf8(charsetName) && text.isValidUtf8())
        return owned.isNull() ? message.sharedContent(text) : owned;
    const QByteArray from =
        keepsUtf8(charsetName) ? mime::charset::fallbackCodePage() : charsetName;
    auto forEachPiece = [&](const auto &use) {
        constexpr qsizetype kPiece = 1024 * 1024;
        for (qsizetype pos = 0; pos < text.size();) {
            qsizetype end = text.indexOf('\n', qMin(pos + kPiece, text.size()));
            end = end < 0 ? text.size() : end + 1;
            use(mime::charset::toUnicode(text.sliced(pos, end - pos), from));
            pos = end;
        }
    };
    qsizetype length = 0;
    forEachPiece([&](const QString &piece) { length += utf8Length(piece); });
    QByteArray out;
    out.reserve(length);
    forEachPiece([&](const QString &piece) { out += piece.toUtf8(); });
    return out;
}

/// The text of a TNEF body, in the best form the file holds it: HTML, else RTF as its
/// readable text, else its plain text.
std::optional<MessageContent::BodyPart> tnefBody(const mime::TnefContent &tnef)
{
    MessageContent::BodyPart part;
    if (!tnef.html.isEmpty()) {
        part.kind = Kind::Html;
        part.text = decodeHtml(tnef.html, tnef.codePage);
    } else if (!tnef.rtf.isEmpty()) {
        part.text = rtfToText(tnef.rtf);
    } else {
        part.text = tnef.plain;
    }
    if (part.isBlank())
        return std::nullopt;
    return part;
}

/// The preamble as a body: without the line MIME tools write there for readers that
/// cannot show MIME ("This is a multi-part message in MIME format.", "This is an S/MIME
/// signed message"), and only when something else is left.
QString preambleText(const QByteArray &preamble)
{
    // Trimmed before matching because the pattern is anchored to the start of the text, so a
    // leading blank line would hide the usual sentence. Only that first line goes: "This is an
    // S/MIME signed message\nHello" becomes "Hello\n".
    QString text = mime::decodeText(preamble).trimmed();
    static const QRegularExpression usual(
        QStringLiteral("^This is an? [^\\n]*(MIME|message)[^\\n]*(\\n|$)"),
        QRegularExpression::CaseInsensitiveOption);
    text.remove(usual);
    return isBlank(text) ? QString() : text.trimmed() + QLatin1Char('\n');
}

} // namespace

bool isBodyLeaf(const mime::MimeLeaf &leaf)
{
    // Tested before the type, so an inline text/plain leaf with a file name is not body.
    if (leaf.hasFileName() || leaf.disposition == "attachment")
        return false;
    return isPlainType(leaf) || leaf.contentType == "text/html" || leaf.mainType == "multipart";
}

bool MessageContent::BodyPart::isBlank() const
{
    if (utf8.isNull())
        return text.trimmed().isEmpty();
    for (char c : utf8)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    return true;
}

bool carriesAttachment(const mime::MimeMessage &message)
{
    const auto &leaves = message.leaves();
    for (const mime::MimeLeaf &leaf : leaves)
        if (!isBodyLeaf(leaf))
            return true;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        if (!isPlainType(leaves[i]))
            continue;
        if (!message.contentMayHoldUuencode(i))
            continue; // most text: decoded only when a line could start a block
        if (mime::uuencode::splitBlocks(message.content(i)))
            return true;
    }
    return false;
}

MessageContent readMessageContent(const mime::MimeMessage &message)
{
    MessageContent content;
    const auto &leaves = message.leaves();
    std::vector<std::size_t> namedInlineText;
    std::optional<MessageContent::BodyPart> carriedBody; // a TNEF's, for want of another
    auto decoded = [&](std::size_t i) {
        QString problem;
        const QByteArray bytes = message.content(i, &problem);
        if (!problem.isEmpty())
            content.problems << problem;
        return bytes;
    };
    auto bodyPart = [&](std::size_t i, Kind kind, QString text) {
        MessageContent::BodyPart part;
        part.kind = kind;
        part.text = std::move(text);
        part.alternativeGroup = leaves[i].alternativeGroup;
        part.alternativeBranch = leaves[i].alternativeBranch;
        return part;
    };
    // Plain text as a reader shows it: paragraphs of flowed text joined, uuencoded files
    // taken out into files of their own. A long text that needs no transfer decoding is
    // read where it stands, so it is held once more at most, as UTF-8.
    auto plainPart = [&](std::size_t i) {
        const mime::MimeLeaf &leaf = leaves[i];
        MessageContent::BodyPart part = bodyPart(i, Kind::Plain, {});
        QByteArray bytes; // the text, once it had to be decoded or mended
        QByteArrayView text;
        const auto asWritten = message.contentAsWritten(i);
        if (asWritten && asWritten->size() >= kLargeTextBytes) {
            text = *asWritten;
        } else {
            bytes = decoded(i);
            text = bytes;
        }
        // Blocks first: a uuencoded line may end in a blank, which flowed text reads as
        // a soft break.
        if (auto split = mime::uuencode::splitBlocks(text)) {
            bytes = std::move(split->text);
            text = bytes;
            for (mime::uuencode::File &file : split->files)
                content.carriedFiles.push_back(
                    {i, mime::decodeText(file.name, leaf.charset), std::move(file.content)});
        }
        if (leaf.flowed) {
            bytes = mime::flowed::reflow(text, leaf.delSp);
            text = bytes;
            part.reflowed = true;
        }
        if (text.size() >= kLargeTextBytes)
            part.utf8 = largeTextAsUtf8(message, bytes, text, leaf.charset);
        else
            part.text = mime::charset::toUnicode(text, leaf.charset);
        return part;
    };

    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const mime::MimeLeaf &leaf = leaves[i];
        if (isBodyLeaf(leaf)) {
            if (leaf.contentType == "text/html") {
                content.parts.push_back(
                    bodyPart(i, Kind::Html, decodeHtml(decoded(i), leaf.charset)));
            } else if (isPlainType(leaf)) {
                content.parts.push_back(plainPart(i));
            } else {
                // A container whose children could not be read: its text is kept as body.
                content.parts.push_back(
                    bodyPart(i, Kind::Plain, mime::decodeText(decoded(i), leaf.charset)));
            }
            continue;
        }
        if ((isPlainType(leaf) || leaf.contentType == "text/html") &&
            leaf.disposition != "attachment")
            namedInlineText.push_back(i);
        content.otherLeaves.push_back(i);
        if (mime::isTnef(leaf)) {
            const mime::TnefContent tnef = mime::TnefContent::read(message.content(i));
            const QString name =
                leaf.fileName().isEmpty() ? QStringLiteral("winmail.dat") : leaf.fileName();
            if (!tnef.readable) {
                content.problems << QStringLiteral("\"%1\" could not be read as a TNEF file "
                                                   "(%2); it is kept as it is")
                                        .arg(name, tnef.problem);
                continue;
            }
            for (const mime::TnefContent::File &file : tnef.files)
                content.carriedFiles.push_back({i, file.name, file.content});
            if (!carriedBody)
                carriedBody = tnefBody(tnef);
        }
    }

    const bool anyText = std::any_of(content.parts.begin(), content.parts.end(),
                                     [](const auto &part) { return !part.isBlank(); });
    if (!anyText) {
        // The message's only text is a named inline part: it stays an attachment and is
        // the body too. Failing that, the body a TNEF file holds, or text written before
        // the first boundary.
        std::vector<MessageContent::BodyPart> named;
        for (std::size_t i : namedInlineText) {
            const mime::MimeLeaf &leaf = leaves[i];
            const QByteArray bytes = message.content(i);
            named.push_back(leaf.contentType == "text/html"
                                ? bodyPart(i, Kind::Html, decodeHtml(bytes, leaf.charset))
                                : bodyPart(i, Kind::Plain, mime::decodeText(bytes, leaf.charset)));
        }
        if (named.empty() && carriedBody)
            named.push_back(std::move(*carriedBody));
        if (named.empty()) {
            const QString preamble = preambleText(message.preamble());
            if (!preamble.isEmpty()) {
                MessageContent::BodyPart part;
                part.text = preamble;
                named.push_back(std::move(part));
            }
        }
        if (!named.empty())
            content.parts = std::move(named);
    }
    return content;
}

std::vector<const MessageContent::BodyPart *>
MessageContent::chosenParts(BodyPart::Kind preferred) const
{
    // The branch each alternative group is read from.
    std::vector<int> chosen;
    auto choose = [&](int group, int branch) {
        if (group >= int(chosen.size()))
            chosen.resize(group + 1, -1);
        chosen[group] = branch;
    };
    auto chosenBranch = [&](int group) { return group < int(chosen.size()) ? chosen[group] : -1; };
    std::vector<int> firstPlain, lastHtml;
    auto note = [](std::vector<int> &v, int group, int branch, bool first) {
        if (group >= int(v.size()))
            v.resize(group + 1, -1);
        if (!first || v[group] < 0)
            v[group] = branch;
    };
    for (const BodyPart &part : parts) {
        if (part.alternativeGroup < 0 || part.isBlank())
            continue;
        if (part.kind == Kind::Plain)
            note(firstPlain, part.alternativeGroup, part.alternativeBranch, true);
        else
            note(lastHtml, part.alternativeGroup, part.alternativeBranch, false);
    }
    const std::size_t groups = std::max(firstPlain.size(), lastHtml.size());
    for (std::size_t g = 0; g < groups; ++g) {
        const int plain = g < firstPlain.size() ? firstPlain[g] : -1;
        const int html = g < lastHtml.size() ? lastHtml[g] : -1;
        if (preferred == Kind::Plain)
            choose(int(g), plain >= 0 ? plain : html);
        else
            choose(int(g), html >= 0 ? html : plain);
    }

    std::vector<const BodyPart *> out;
    for (const BodyPart &part : parts) {
        if (part.alternativeGroup < 0 ||
            chosenBranch(part.alternativeGroup) == part.alternativeBranch)
            out.push_back(&part);
    }
    return out;
}

namespace {

/// The text of an HTML part. Only what can be converted is encoded (a character takes a
/// byte at least), not a second whole copy of a huge body; one character more tells it
/// is longer, and such a part is listed in `*shortened` (when given).
QString boundedHtmlText(const MessageContent::BodyPart &part,
                        std::vector<const MessageContent::BodyPart *> *shortened)
{
    bool cut = false;
    QString text = htmlToText(QStringView(part.text).left(kMaxHtmlToTextBytes + 1).toUtf8(), &cut);
    if (cut && shortened)
        shortened->push_back(&part);
    return text;
}

} // namespace

QString MessageContent::textBody(std::vector<const BodyPart *> *shortened) const
{
    QString body;
    for (const BodyPart *part : chosenParts(Kind::Plain)) {
        if (part->kind == Kind::Plain)
            appendText(body, part->wholeText());
        else
            appendText(body, boundedHtmlText(*part, shortened));
    }
    return body;
}

QByteArray MessageContent::textBodyUtf8(std::vector<const BodyPart *> *shortened) const
{
    QByteArray body;
    for (const BodyPart *part : chosenParts(Kind::Plain)) {
        if (!part->utf8.isNull())
            appendText(body, part->utf8); // shared, not copied, when it is the whole body
        else if (part->kind == Kind::Html)
            appendText(body, boundedHtmlText(*part, shortened).toUtf8());
        else
            appendText(body, part->text.toUtf8());
    }
    return body;
}

QString MessageContent::plainBody() const
{
    QString body;
    for (const BodyPart *part : chosenParts(Kind::Html)) {
        if (part->kind == Kind::Plain)
            appendText(body, part->wholeText());
    }
    return body;
}

QByteArray MessageContent::plainBodyUtf8() const
{
    QByteArray body;
    for (const BodyPart *part : chosenParts(Kind::Html)) {
        if (part->kind == Kind::Plain)
            appendText(body, part->utf8.isNull() ? part->text.toUtf8() : part->utf8);
    }
    return body;
}

QString MessageContent::htmlBody() const
{
    const auto chosen = chosenParts(Kind::Html);
    const bool anyHtml = std::any_of(chosen.begin(), chosen.end(),
                                     [](const BodyPart *part) { return part->kind == Kind::Html; });
    if (!anyHtml)
        return {};
    QString body;
    for (const BodyPart *part : chosen) {
        if (part->kind == Kind::Html) {
            body += htmlcharset::declaringUtf8(part->text);
        } else if (const QString text = part->wholeText(); !text.isEmpty()) {
            // Flowed paragraphs are single lines: wrapped by the reader, as sent.
            body += part->reflowed ? QStringLiteral("<pre style=\"white-space:pre-wrap\">")
                                   : QStringLiteral("<pre>");
            body += text.toHtmlEscaped() + QStringLiteral("</pre>");
        }
    }
    return body;
}
