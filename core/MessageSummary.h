#pragma once

#include <QString>

/// @short What the message grid shows of one message.
struct MessageSummary {
    QString strTo;
    QString strFrom;
    QString strSubject;
    bool bHasAttachment = false;
    QString strDate;
    QString strFileName;
};
