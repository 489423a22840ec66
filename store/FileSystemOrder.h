#pragma once

#include <QByteArray>
#include <QString>

/// @short The order in which folder entries are taken: by name without regard to case, as
/// the system this converter first ran on listed them, so every machine gives the same
/// order. Names equal but for case fall back to their bytes, so the order is total.
struct FileSystemOrder {
    static bool lessThan(const QString &a, const QByteArray &rawA, const QString &b,
                         const QByteArray &rawB)
    {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : rawA < rawB;
    }
};
