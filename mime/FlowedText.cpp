#include "mime/FlowedText.h"

namespace mime::flowed {

QByteArray reflow(QByteArrayView text, bool delSp)
{
    QByteArray out;
    out.reserve(text.size());
    int paragraphDepth = -1;         // quote depth of the paragraph being joined; -1 between them
    QByteArrayView lineBreak = "\n"; // the text's own, for a paragraph ended by a change
    for (qsizetype pos = 0; pos < text.size();) {
        const qsizetype nl = text.indexOf('\n', pos);
        const qsizetype end = nl < 0 ? text.size() : nl;
        QByteArrayView line = text.sliced(pos, end - pos);
        pos = nl < 0 ? text.size() : nl + 1;
        const bool crlf = line.endsWith('\r');
        if (crlf)
            line.chop(1);
        if (nl >= 0)
            lineBreak = crlf ? QByteArrayView("\r\n") : QByteArrayView("\n");

        int depth = 0;
        while (depth < line.size() && line[depth] == '>')
            ++depth;
        line = line.sliced(depth);
        if (line.startsWith(' '))
            line = line.sliced(1); // space-stuffing
        // A signature separator is never flowed, whatever its blank says.
        const bool soft = line.endsWith(' ') && line != "-- ";

        if (paragraphDepth >= 0 && paragraphDepth != depth) {
            out += lineBreak; // a soft break before a change of depth is a hard one
            paragraphDepth = -1;
        }
        if (paragraphDepth < 0 && depth > 0) {
            out += QByteArray(depth, '>');
            if (!line.isEmpty())
                out += ' ';
        }
        out += soft && delSp ? line.chopped(1) : line;
        if (soft && nl >= 0) {
            paragraphDepth = depth;
            continue;
        }
        paragraphDepth = -1;
        if (nl >= 0)
            out += lineBreak;
    }
    if (paragraphDepth >= 0)
        out += lineBreak;
    return out;
}

} // namespace mime::flowed
