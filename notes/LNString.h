#pragma once

#include <QString>

/// Text as the note store takes it. ASCII literals convert directly; Unicode text
/// goes through LNStringTranslate.
class LNString {
public:
    LNString() = default;
    LNString(const char *ascii) : m_text(QString::fromLatin1(ascii)) {}
    explicit LNString(const QString &text) : m_text(text) {}

    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    bool operator==(const LNString &other) const = default;

private:
    QString m_text;
};

using LNCHARSET = int;
constexpr LNCHARSET LNCHARSET_UNICODE = 0;

/// Unicode text to LNString. The charset argument is kept for the callers' sake;
/// text is held as UTF-16 whatever it says.
LNString LNStringTranslate(const QString &text, LNCHARSET charset = LNCHARSET_UNICODE);
