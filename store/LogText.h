#pragma once

#include <QString>

/// @short Text made fit for one log line. Every text that comes from a message or a file
/// name goes through here before it is logged: a line break in a Subject would forge
/// whole log lines of its own, and an escape character would steer the terminal. Each
/// control character (C0, DEL, C1) and each Unicode line or paragraph separator shows
/// as U+FFFD.
struct LogText {
    static bool breaksTheLine(char16_t c)
    {
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
    }
    static QString oneLine(QString text)
    {
        for (QChar &c : text) {
            if (breaksTheLine(c.unicode()))
                c = QChar::ReplacementCharacter;
        }
        return text;
    }
};
