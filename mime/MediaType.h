#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace mime {

/// @short The "type/subtype" at the head of a Content-Type value, lower case.
struct MediaType {
    QByteArray type;
    QByteArray subtype;

    /// Reads a Content-Type value as the MIME parser does: comments and blanks around the
    /// tokens are skipped; nullopt when there is no "token/token" (a value such as "text",
    /// or a quoted type, is unusable and RFC 2045 then means text/plain).
    static std::optional<MediaType> parse(QByteArrayView value);

    QByteArray name() const { return type + '/' + subtype; }
    bool isMultipart() const { return type == "multipart"; }
    /// message/rfc822 and the kinds the parser opens as an enclosed message.
    bool isEnclosedMessage() const
    {
        return type == "message" && (subtype == "rfc822" || subtype == "rfc2822" ||
                                     subtype == "global" || subtype == "news");
    }
};

} // namespace mime
