#include "mime/UuencodedBlocks.h"

#include "mime/TransferDecoding.h"

namespace mime::uuencode {

namespace {

struct Line {
    qsizetype begin = 0;
    qsizetype next = 0;  ///< where the line after it starts
    QByteArrayView text; ///< without its line break or trailing blanks
};

Line lineAt(QByteArrayView data, qsizetype from)
{
    const qsizetype nl = data.indexOf('\n', from);
    const qsizetype end = nl < 0 ? data.size() : nl;
    QByteArrayView text = data.sliced(from, end - from);
    while (!text.isEmpty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return {from, nl < 0 ? data.size() : nl + 1, text};
}

/// "begin", a blank, three or four octal digits, a blank, a name: the file's name.
std::optional<QByteArrayView> beginLineName(QByteArrayView line)
{
    if (!line.startsWith("begin "))
        return std::nullopt;
    qsizetype i = 6;
    const qsizetype digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '7')
        ++i;
    if (i - digits < 3 || i - digits > 4 || i >= line.size() || line[i] != ' ')
        return std::nullopt;
    const QByteArrayView name = line.sliced(i + 1).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

/// A line of uuencode holding `count` bytes: characters of the alphabet only, and no
/// more of them than the count asks for (a checksum character may follow). Fewer are
/// fine: blanks at its end are often lost.
bool isEncodedLine(QByteArrayView chars, int count)
{
    for (char c : chars) {
        if (c < 0x20 || c > 0x60)
            return false;
    }
    const qsizetype needed = (count + 2) / 3 * 4;
    return chars.size() <= needed + 1;
}

/// The block whose "begin" line is `begin`: its file and where the text goes on after
/// its "end" line; nullopt when the lines below are not a whole block.
std::optional<std::pair<File, qsizetype>> readBlock(QByteArrayView data, const Line &begin,
                                                    QByteArrayView name)
{
    File file;
    file.name = name.toByteArray();
    bool ended = false; // a line of length zero came: only "end" may follow
    for (qsizetype pos = begin.next; pos < data.size();) {
        const Line line = lineAt(data, pos);
        pos = line.next;
        if (line.text == "end")
            return std::make_pair(std::move(file), line.next);
        if (ended)
            return std::nullopt;
        // A line of length zero, its "`" or blank possibly lost, comes before "end".
        const int count = line.text.isEmpty() ? 0 : transfer::uuValue(line.text[0]);
        if (count == 0) {
            if (line.text.size() > 1)
                return std::nullopt;
            ended = true;
            continue;
        }
        const QByteArrayView chars = line.text.sliced(1);
        if (!isEncodedLine(chars, count))
            return std::nullopt;
        transfer::appendUuencodedLine(file.content, chars, count);
    }
    return std::nullopt;
}

} // namespace

bool mayHoldBlock(QByteArrayView text)
{
    for (qsizetype at = text.indexOf("begin "); at >= 0; at = text.indexOf("begin ", at + 1)) {
        if (at == 0 || text[at - 1] == '\n')
            return true;
    }
    return false;
}

std::optional<Split> splitBlocks(QByteArrayView text)
{
    if (!mayHoldBlock(text))
        return std::nullopt;
    Split split;
    qsizetype copied = 0; // text before this has been handled
    for (qsizetype pos = 0; pos < text.size();) {
        const Line line = lineAt(text, pos);
        pos = line.next;
        const auto name = beginLineName(line.text);
        if (!name)
            continue;
        auto block = readBlock(text, line, *name);
        if (!block)
            continue;
        split.text += text.sliced(copied, line.begin - copied);
        split.files.push_back(std::move(block->first));
        copied = pos = block->second;
    }
    if (split.files.empty())
        return std::nullopt;
    split.text += text.sliced(copied);
    return split;
}

} // namespace mime::uuencode
