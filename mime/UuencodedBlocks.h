#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

/// Files that older mailers and news gateways wrote into the text of a message as
/// uuencoded blocks: a "begin MODE NAME" line, the encoded lines, a line "end".
namespace mime::uuencode {

struct File {
    QByteArray name; ///< as the "begin" line gives it
    QByteArray content;
};

struct Split {
    QByteArray text; ///< the text with every block and its line break taken out
    std::vector<File> files;
};

/// A quick test of the bytes as they stand: false when they certainly hold no block.
bool mayHoldBlock(QByteArrayView text);

/// The blocks of a text and the text without them; nullopt when it holds no whole block.
/// A "begin" line whose lines below are not uuencode up to an "end" line is text.
std::optional<Split> splitBlocks(QByteArrayView text);

} // namespace mime::uuencode
