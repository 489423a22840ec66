#include "convert/MessageContent.h"

#include "mime/MimeMessage.h"

bool isBodyLeaf(const mime::MimeLeaf &leaf)
{
    if (leaf.hasFileName() || leaf.disposition == "attachment")
        return false;
    return (leaf.isText() && (leaf.contentType.isEmpty() || leaf.contentType == "text/plain"))
           || leaf.contentType == "text/html" || leaf.mainType == "multipart";
}

MessageContent readMessageContent(const mime::MimeMessage &message)
{
    MessageContent content;
    const auto &leaves = message.leaves();
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const mime::MimeLeaf &leaf = leaves[i];
        const bool bodyCandidate = !leaf.hasFileName() && leaf.disposition != "attachment";
        if (bodyCandidate && leaf.isText() &&
            (leaf.contentType.isEmpty() || leaf.contentType == "text/plain")) {
            const QString text = mime::decodeText(message.content(i), leaf.charset);
            // Inline text split around an image, or followed by a list footer, is one
            // body: the pieces are joined in order rather than the last one winning.
            if (!text.isEmpty() && !content.plain.isEmpty() &&
                !content.plain.endsWith(QLatin1Char('\n')))
                content.plain += QLatin1Char('\n');
            content.plain += text;
            continue;
        }
        if (bodyCandidate && leaf.contentType == "text/html") {
            content.html += mime::decodeText(message.content(i), leaf.charset);
            continue;
        }
        if (bodyCandidate && leaf.mainType == "multipart") {
            // A container whose children could not be read: keep its text as body.
            content.plain += mime::decodeText(message.content(i), leaf.charset);
            continue;
        }
        Q_ASSERT(!isBodyLeaf(leaf));
        content.otherLeaves.push_back(i);
    }
    return content;
}
