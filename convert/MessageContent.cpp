#include "convert/MessageContent.h"

#include "convert/HtmlCharset.h"
#include "convert/HtmlToText.h"
#include "mime/Charset.h"
#include "mime/MimeMessage.h"

#include <QRegularExpression>

namespace {

using Kind = MessageContent::BodyPart::Kind;

bool isPlainType(const mime::MimeLeaf &leaf)
{
    return leaf.isText() && (leaf.contentType.isEmpty() || leaf.contentType == "text/plain");
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

/// HTML without a declared charset is read in the one its own meta tag names.
QString decodeHtml(const QByteArray &bytes, const QByteArray &declared)
{
    if (!mime::charset::isKnown(declared)) {
        const QByteArray own = htmlcharset::declared(bytes);
        if (mime::charset::isKnown(own))
            return mime::decodeText(bytes, own);
    }
    return mime::decodeText(bytes, declared);
}

/// Text joined as one body: each piece on a line of its own.
void appendText(QString &body, const QString &text)
{
    if (!text.isEmpty() && !body.isEmpty() && !body.endsWith(QLatin1Char('\n')))
        body += QLatin1Char('\n');
    body += text;
}

/// The preamble as a body: without the line MIME tools write there for readers that
/// cannot show MIME ("This is a multi-part message in MIME format.", "This is an S/MIME
/// signed message"), and only when something else is left.
QString preambleText(const QByteArray &preamble)
{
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
    if (leaf.hasFileName() || leaf.disposition == "attachment")
        return false;
    return isPlainType(leaf) || leaf.contentType == "text/html" || leaf.mainType == "multipart";
}

MessageContent readMessageContent(const mime::MimeMessage &message)
{
    MessageContent content;
    const auto &leaves = message.leaves();
    std::vector<std::size_t> namedInlineText;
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

    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const mime::MimeLeaf &leaf = leaves[i];
        if (isBodyLeaf(leaf)) {
            if (leaf.contentType == "text/html") {
                content.parts.push_back(
                    bodyPart(i, Kind::Html, decodeHtml(decoded(i), leaf.charset)));
            } else {
                // Plain text, or a container whose children could not be read: its text
                // is kept as body.
                content.parts.push_back(
                    bodyPart(i, Kind::Plain, mime::decodeText(decoded(i), leaf.charset)));
            }
            continue;
        }
        if ((isPlainType(leaf) || leaf.contentType == "text/html") &&
            leaf.disposition != "attachment")
            namedInlineText.push_back(i);
        content.otherLeaves.push_back(i);
    }

    const bool anyText = std::any_of(content.parts.begin(), content.parts.end(),
                                     [](const auto &part) { return !isBlank(part.text); });
    if (!anyText) {
        // The message's only text is a named inline part: it stays an attachment and is
        // the body too. Failing that, text written before the first boundary.
        std::vector<MessageContent::BodyPart> named;
        for (std::size_t i : namedInlineText) {
            const mime::MimeLeaf &leaf = leaves[i];
            const QByteArray bytes = message.content(i);
            named.push_back(leaf.contentType == "text/html"
                                ? bodyPart(i, Kind::Html, decodeHtml(bytes, leaf.charset))
                                : bodyPart(i, Kind::Plain, mime::decodeText(bytes, leaf.charset)));
        }
        if (named.empty()) {
            const QString preamble = preambleText(message.preamble());
            if (!preamble.isEmpty())
                named.push_back(MessageContent::BodyPart{Kind::Plain, preamble, -1, -1});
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
        if (part.alternativeGroup < 0 || isBlank(part.text))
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

QString MessageContent::textBody(std::vector<const BodyPart *> *shortened) const
{
    QString body;
    for (const BodyPart *part : chosenParts(Kind::Plain)) {
        if (part->kind == Kind::Plain) {
            appendText(body, part->text);
            continue;
        }
        // Only what can be converted is encoded (a character takes a byte at least), not
        // a second whole copy of a huge body; one character more tells it is longer.
        bool cut = false;
        appendText(
            body, htmlToText(QStringView(part->text).left(kMaxHtmlToTextBytes + 1).toUtf8(), &cut));
        if (cut && shortened)
            shortened->push_back(part);
    }
    return body;
}

QString MessageContent::plainBody() const
{
    QString body;
    for (const BodyPart *part : chosenParts(Kind::Html)) {
        if (part->kind == Kind::Plain)
            appendText(body, part->text);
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
        if (part->kind == Kind::Html)
            body += htmlcharset::declaringUtf8(part->text);
        else if (!part->text.isEmpty())
            body += QStringLiteral("<pre>") + part->text.toHtmlEscaped() + QStringLiteral("</pre>");
    }
    return body;
}
