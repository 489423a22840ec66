/*
 * Pairs stored memos with source files through two indexes, by hash and by path, which hold
 * positions in one vector. Both take methods mark the same taken flags, so a memo claimed by its
 * bytes can't be claimed again by its path. The caller must try takeSameBytes() before
 * takeChanged(), and ask for stale() only once the folder's files have been gone through.
 */
#include "convert/EarlierMemos.h"

#include "store/SourcePaths.h"

void EarlierMemos::reset(std::vector<NsfStoredMemo> memos, const QByteArray &root)
{
    m_memos = std::move(memos);
    m_taken.assign(m_memos.size(), false);
    m_ownTree.assign(m_memos.size(), true);
    m_byHash.clear();
    m_byPath.clear();
    m_storedFiles.clear();
    QHash<QByteArray, bool> anotherTree; // each recorded root is looked at once
    for (std::size_t i = 0; i < m_memos.size(); ++i) {
        const NsfStoredMemo &memo = m_memos[i];
        m_byHash[memo.sha256].append(qsizetype(i));
        m_byPath[memo.path].append(qsizetype(i));
        auto known = anotherTree.find(memo.sourceRoot);
        if (known == anotherTree.end())
            known = anotherTree.insert(memo.sourceRoot,
                                       sourcepaths::isAnotherTree(memo.sourceRoot, root));
        m_ownTree[i] = !*known;
    }
}

QSet<QByteArray> EarlierMemos::hashes() const
{
    QSet<QByteArray> hashes;
    for (auto it = m_byHash.cbegin(); it != m_byHash.cend(); ++it)
        hashes.insert(it.key());
    return hashes;
}

const NsfStoredMemo *EarlierMemos::takeSameBytes(const QByteArray &path, const QByteArray &sha256)
{
    const auto candidates = m_byHash.constFind(sha256);
    if (candidates == m_byHash.cend())
        return nullptr;
    // The first free memo is only a fallback: with free memos of b.eml and a.eml in that order,
    // a.eml passes over the first and takes its own.
    qsizetype chosen = -1;
    for (const qsizetype i : *candidates) {
        if (m_taken[i])
            continue;
        if (chosen < 0)
            chosen = i;
        if (m_memos[i].path == path) {
            chosen = i;
            break;
        }
    }
    if (chosen < 0)
        return nullptr;
    m_taken[chosen] = true;
    // Points into m_memos, so it holds only until the next reset().
    return &m_memos[chosen];
}

const NsfStoredMemo *EarlierMemos::takeChanged(const QByteArray &path)
{
    const auto candidates = m_byPath.constFind(path);
    if (candidates == m_byPath.cend())
        return nullptr;
    for (const qsizetype i : *candidates) {
        // Nothing compares bytes here; they differ because takeSameBytes() has already found no
        // free memo of the file's hash.
        if (!m_taken[i] && m_ownTree[i]) {
            m_taken[i] = true;
            return &m_memos[i];
        }
    }
    return nullptr;
}

void EarlierMemos::stored(const QByteArray &path, const QByteArray &sha256)
{
    m_storedFiles.insert(path, sha256);
}

std::vector<EarlierMemos::Stale> EarlierMemos::stale() const
{
    std::vector<Stale> stale;
    for (std::size_t i = 0; i < m_memos.size(); ++i) {
        if (m_taken[i] || !m_ownTree[i])
            continue;
        const auto file = m_storedFiles.constFind(m_memos[i].path);
        // A path not stored in this run, such as a deleted or unreadable file, keeps its memo.
        if (file != m_storedFiles.cend())
            stale.push_back({m_memos[i], *file == m_memos[i].sha256});
    }
    return stale;
}
