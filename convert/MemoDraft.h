#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

/// @short Everything one memo will hold, read from one message before any store call.
///
/// Building a draft is pure work on the message bytes, so it can run on another
/// thread while the store writes the previous memo.
struct MemoDraft {
    struct Attachment {
        QString name;       ///< made safe for a file name, never empty
        QByteArray content; ///< transfer-decoded bytes
    };
    enum class BodyKind { None, Text, Html };

    std::optional<QString> from, copyTo, blindCopyTo, subject, sendTo;
    /// The Message-ID header as the message gives it, for the memo's provenance.
    QString messageId;
    /// The posting moment; set when the message has a Date header (the conversion
    /// time stands in when it does not parse).
    std::optional<QDateTime> postedDate;
    /// The Date header did not parse: postedDate is the moment the draft was built.
    bool postedDateIsConversionTime = false;
    std::vector<Attachment> attachments;

    /// What the memo could not keep as the message held it (a limit reached, a part
    /// that would not decode), one line each for the log; empty when nothing was lost.
    QStringList warnings;

    BodyKind bodyKind = BodyKind::None;
    QByteArray bodyText; ///< for BodyKind::Text, UTF-8
    QByteArray bodyHtml; ///< UTF-8, for BodyKind::Html
};
