/*
 * Holds a text value either as a string list or as UTF-8 bytes, never both.
 */
#include "notes/LNText.h"

void LNText::SetValue(const LNString &value, bool summary)
{
    m_values = QStringList{value.text()};
    m_utf8 = QByteArray();
    m_summary = summary;
}

void LNText::SetUtf8Value(const QByteArray &utf8, bool summary)
{
    m_values.clear();
    // Null means the list is in use, so null input becomes empty bytes.
    m_utf8 = utf8.isNull() ? QByteArray("") : utf8;
    m_summary = summary;
}

LNText &LNText::operator<<(const LNString &value)
{
    if (!m_utf8.isNull()) {
        m_values = QStringList{QString::fromUtf8(m_utf8)};
        m_utf8 = QByteArray();
    }
    m_values.append(value.text());
    return *this;
}
