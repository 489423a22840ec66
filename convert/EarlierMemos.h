#pragma once

#include "notes/NsfProvenance.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>

#include <vector>

/// @short The memos earlier runs stored in the Notes folder a run is filling, matched
/// to the folder's files one to one as the run meets them.
///
/// A file takes a memo of its bytes (one of its own path first: a renamed file keeps
/// its memo). A file whose bytes no memo holds, while a memo of this tree recorded its
/// path, changed since it was stored: that memo is to be replaced. What is left of this
/// tree's memos of the files the run stored or found is stale: an earlier version of a
/// file, or a second memo of it.
class EarlierMemos {
public:
    /// The memos of the folder; `root` is the run's source root (memos that another tree
    /// still on disk made are never replaced or removed by this one).
    void reset(std::vector<NsfStoredMemo> memos, const QByteArray &root);
    void clear() { reset({}, {}); }

    /// Every SHA-256 a memo of the folder was made from.
    QSet<QByteArray> hashes() const;
    /// A memo of these bytes, taken; null when none is left.
    const NsfStoredMemo *takeSameBytes(const QByteArray &path, const QByteArray &sha256);
    /// This tree's memo of the path that holds other bytes, taken; null when none.
    const NsfStoredMemo *takeChanged(const QByteArray &path);
    /// The file at `path` is stored now, with those bytes.
    void stored(const QByteArray &path, const QByteArray &sha256);

    struct Stale {
        NsfStoredMemo memo;
        bool sameBytes = false; ///< a second memo of the file as it is, else an earlier version
    };
    /// This tree's memos not taken whose file is stored now.
    std::vector<Stale> stale() const;

private:
    std::vector<NsfStoredMemo> m_memos;
    std::vector<bool> m_taken;
    std::vector<bool> m_ownTree;
    QHash<QByteArray, QList<qsizetype>> m_byHash, m_byPath;
    QHash<QByteArray, QByteArray> m_storedFiles; ///< path: the bytes stored for it now
};
