#pragma once

#include "notes/LNStatus.h"
#include "store/FolderTree.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

/// @short What a check of a database against its source tree found.
///
/// Paths are relative to the source root as text ("Inbox/2014/a.eml"; a name that is
/// not valid UTF-8 keeps its bytes as FileNameCodec gives them); "" is the root.
struct VerifyResult {
    enum class Verdict {
        Ok,          ///< every message found is stored once or failed with a reason
        Differences, ///< something is missing, changed, gone, duplicated, mismatched or unreadable
        CannotTell,  ///< the database records no provenance (made before it was recorded)
        Unreadable,  ///< the database could not be read, or is not one of ours: see error
    };

    struct Counts {
        qint64 found = 0;         ///< message files in the source
        qint64 stored = 0;        ///< with a memo of their bytes (each memo counted for one file)
        qint64 failed = 0;        ///< not stored: the conversion failed on them, and said why
        qint64 missing = 0;       ///< neither stored nor failed
        qint64 changed = 0;       ///< memos whose file now holds other bytes
        qint64 gone = 0;          ///< memos whose file is no longer there
        qint64 duplicates = 0;    ///< memos beyond one per file
        qint64 mismatched = 0;    ///< stored, but the memo differs from what the message makes
        qint64 renamed = 0;       ///< stored under another file name than the file has now
        qint64 unknownOrigin = 0; ///< memos without a source record (older runs)
        qint64 unreadable = 0;    ///< files or folders this check could not read
        void add(const Counts &other);
    };
    struct Folder {
        QString sourceDir;   ///< relative to the root; "" for the root
        QString notesFolder; ///< the folder the database files it in; "" when none
        Counts counts;
    };
    /// A file (or a folder) with a reason: a recorded failure, a mismatch, a read error.
    struct Entry {
        QString path;
        QString reason;
    };
    struct Rename {
        QString from; ///< the path the memo recorded
        QString to;   ///< the file's path now
    };

    Verdict verdict = Verdict::Ok;
    QString error;      ///< why the database could not be read (Unreadable)
    QString sourceRoot; ///< as given
    QString database;   ///< as given
    bool deep = false;  ///< attachments were compared
    /// Roots recorded by the database's runs other than the one given: other trees
    /// converted into the same database, or where this one was before it moved (paths
    /// are compared relative to the root, so a moved tree still verifies).
    QStringList otherSourceRoots;
    /// A run of the database recorded the root given: its memos are those of the folders
    /// its conversion fills.
    bool sourceRecorded = false;
    /// Memos made from other source trees, which this check leaves alone: those of the
    /// Notes folders of another tree, and those a tree that is still on disk elsewhere
    /// stored in a folder it shares with this one.
    qint64 otherSourceMemos = 0;
    /// Memos of this database record a source, yet not one file found matched any: the
    /// database was made from another source.
    bool noneMatched = false;
    /// The stop test ended the check before the end of the tree.
    bool stopped = false;

    QList<Folder> folders; ///< in the order of the walk; folders only the database knows last
    Counts totals;
    QList<Entry> failures;   ///< recorded failures and skips of files found (or their folder)
    QStringList missing;     ///< files
    QStringList changed;     ///< memo paths whose file holds other bytes now
    QStringList gone;        ///< memo paths whose file is gone
    QStringList duplicates;  ///< memo paths stored more than once
    QList<Entry> mismatches; ///< file path and what differs
    QList<Rename> renames;
    QList<Entry> unreadable; ///< what this check could not read, and why

    bool ok() const { return verdict == Verdict::Ok; }
};

/// @short Checks a database against the source tree it was made from: walks the tree as
/// a conversion does (the first item always, then every checked item in depth-first
/// order), hashes every message file, and matches files to the memos' source records.
///
/// A database may hold several trees. The memos of this one are those of the Notes
/// folders its conversion fills (named as the walk names them, from the root's own
/// name down); when no folder is named so, the tree was renamed as it moved, and every
/// folder is compared. Memos of other folders are counted as other sources'.
///
/// In each folder a file counts as stored when an unused memo of its Notes folder has
/// the SHA-256 of its bytes (a memo is used by one file; one with the same path is
/// preferred, any other makes it a rename). A file that is not stored is failed when a
/// failure or skip of its path (or of its folder) is still open, changed when an unused
/// memo recorded its path, else missing. Memos left over are duplicates when their file
/// or its bytes are stored already, else gone. Source folders the database knows that
/// are no longer in the tree have all their memos gone; a memo left over that was made
/// from another tree that is still on disk (one of the same name shares this one's
/// folders) belongs to that tree instead; those in the tree but unchecked
/// are not looked at. The database is only read.
///
/// The deep check also makes every stored message into a memo again, as the conversion
/// does and in the body form of the run that stored it, and compares every item and
/// attachment with the stored memo's (date-times as instants; a PostedDate that stood in
/// for a date that does not parse only by its presence). Files are read, hashed and
/// parsed on threads of their own while the database is read.
class SourceVerifier {
public:
    enum class Depth {
        /// Hashes only, the check after a run. A file whose size and modification time
        /// are those a memo recorded for its path is taken to hold that memo's bytes and
        /// is not read again: the run that just read every file need not read the tree
        /// a second time. A file changed since shows another size or time and is read.
        Quick,
        Deep, ///< hashes, and every item and attachment of every stored memo
    };
    struct Options {
        Depth depth = Depth::Deep;
        int threads = 1; ///< threads that read and parse; 0: on the caller's thread
    };

    SourceVerifier(const FolderTree &tree, Options options);
    ~SourceVerifier();
    SourceVerifier(const SourceVerifier &) = delete;
    SourceVerifier &operator=(const SourceVerifier &) = delete;

    /// Polled between files; true ends the check early, and the result says `stopped`.
    void setStopTest(std::function<bool()> stop) { m_stop = std::move(stop); }

    /// The check from `first` (the tree's root item) against the database at `database`.
    [[nodiscard]] VerifyResult verify(FolderTree::Item first, const QString &database);

private:
    class Walk;
    const FolderTree &m_tree;
    Options m_options;
    std::function<bool()> m_stop;
};
