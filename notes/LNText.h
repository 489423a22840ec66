#pragma once

#include "notes/LNString.h"

#include <QByteArray>
#include <QStringList>

/// A text item's value: a list of strings, usually one.
class LNText {
public:
    /// Replaces the whole list by one value. `summary` is accepted for the callers'
    /// sake and kept in the item flags by CreateItem.
    void SetValue(const LNString &value, bool summary = true);
    /// Replaces the whole list by one value given as UTF-8, the form the store keeps:
    /// a long text is then never held as UTF-16 as well.
    void SetUtf8Value(const QByteArray &utf8, bool summary = true);
    /// Appends one value.
    LNText &operator<<(const LNString &value);

    const QStringList &values() const { return m_values; }
    /// The value SetUtf8Value gave, while no other was set since; null otherwise.
    const QByteArray &utf8Value() const { return m_utf8; }
    /// Whether SetValue asked for the item to be a summary item.
    bool summary() const { return m_summary; }

private:
    QStringList m_values;
    QByteArray m_utf8;
    bool m_summary = false;
};
