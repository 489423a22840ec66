#pragma once

#include "notes/LNString.h"

#include <QStringList>

/// A text item's value: a list of strings, usually one.
class LNText {
public:
    /// Replaces the whole list by one value. `summary` is accepted for the callers'
    /// sake and kept in the item flags by CreateItem.
    void SetValue(const LNString &value, bool summary = true);
    /// Appends one value.
    LNText &operator<<(const LNString &value);

    const QStringList &values() const { return m_values; }
    /// Whether SetValue asked for the item to be a summary item.
    bool summary() const { return m_summary; }

private:
    QStringList m_values;
    bool m_summary = false;
};
