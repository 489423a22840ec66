#pragma once

#include "mime/TransferDecoding.h"

#include <QByteArrayView>

#include <vector>

namespace mime {

/// @short A message's structure, read in one pass over its bytes the way the MIME parser
/// reads it: where each part's header fields and content lie and how the multiparts
/// nest, and where the message must be cut so that parsing stays within MimeLimits.h.
///
/// Nesting thousands deep, a flood of empty parts or of header fields would otherwise cost
/// the parser time and memory far beyond the message's size. Cutting (rather than
/// rewriting) keeps the bytes as they are: everything before the cut parses as it would have.
///
/// Most mail is regular: every header block is made of well-formed fields and ends in an
/// empty line, every multipart is opened and closed by boundaries of its own, and no line
/// only nearly is a boundary. Such a message is read from the parts recorded here alone,
/// without building the parser's tree of objects. Anything else is not `regular`, and is
/// left to the parser, whose way with damaged mail the rest of the code is built on.
struct MessageStructure {
    /// A header field of the message's own header block.
    struct Field {
        qsizetype offset = 0; ///< where its line starts
        qsizetype nameLength = 0;
    };

    struct Part {
        enum class Kind : quint8 { Leaf, Multipart, Message };
        Kind kind = Kind::Leaf;
        transfer::Encoding encoding = transfer::Encoding::Identity;
        bool alternative = false; ///< multipart/alternative
        bool digest = false;      ///< multipart/digest
        /// Where the line of each of these fields starts; -1 when the part has none.
        qsizetype contentType = -1;
        qsizetype disposition = -1;
        qsizetype contentId = -1;
        qsizetype subject = -1;
        qsizetype bodyBegin = 0; ///< first byte after the header block
        /// Leaf and Message: end of the content (the line break before a boundary belongs
        /// to the boundary). Multipart: end of the text before its first boundary.
        qsizetype contentEnd = 0;
        /// Multipart: its parts; Message: the enclosed message.
        std::vector<int> children;
    };

    qsizetype length = 0;      ///< bytes the parser may read, from the start of the buffer
    bool cut = false;          ///< a limit was reached
    const char *limit = "";    ///< which one, in words, when cut
    bool regular = false;      ///< not cut, and `parts` and `fields` describe the whole message
    std::vector<Part> parts;   ///< parts[0] is the message itself
    std::vector<Field> fields; ///< the message's header fields, in order
    /// Where each Content-Type field starts that follows another one in the same header
    /// block: the first of them says what the part is. Found whether or not `regular`.
    std::vector<qsizetype> laterContentTypes;

    /// `start` is where the message's header block begins (after any "From " line).
    static MessageStructure scan(QByteArrayView message, qsizetype start);
};

} // namespace mime
