#pragma once

#include <QString>

/// @short Text made fit for one log line: a control character (a newline in a folder or
/// file name) would split the line or garble a terminal, so each one shows as U+FFFD.
struct LogText {
    static QString oneLine(QString text)
    {
        for (QChar &c : text) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                c = QChar::ReplacementCharacter;
        }
        return text;
    }
};
