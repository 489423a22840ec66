/*
 * Fills the string list; setting replaces it, appending leaves the summary flag alone.
 */
#include "notes/LNText.h"

void LNText::SetValue(const LNString &value, bool summary)
{
    m_values = QStringList{value.text()};
    m_summary = summary;
}

LNText &LNText::operator<<(const LNString &value)
{
    m_values.append(value.text());
    return *this;
}
