#include "store/FolderScan.h"

#include "store/FdHandle.h"
#include "store/FileNameCodec.h"
#include "store/FileSystemOrder.h"
#include "store/JoinPath.h"
#include "store/LogText.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

const QChar kSeparator = QLatin1Char('/');

struct Subfolder {
    QByteArray rawName;
    QString name;
};

/// What one folder holds, as far as the scan cares.
struct FolderContents {
    bool hasEml = false;
    std::vector<Subfolder> subfolders; ///< real folders, in file-system order
    std::vector<QString> linksToFolders;
};

/// A folder that holds messages, or leads to some.
struct ScanNode {
    QString name;
    bool hasEml = false;
    std::vector<ScanNode> children; ///< in file-system order
};

bool isEmlName(const char *name, std::size_t length)
{
    return length >= 4 && strncasecmp(name + length - 4, ".eml", 4) == 0;
}

/// Size of the buffer that takes a folder's entries, many at a time.
constexpr std::size_t kEntryBufferBytes = 64 * 1024;

/// Reads the entries of a folder just opened (the descriptor stays the
/// caller's). False, with errno in *error, when it cannot be read. The entries are taken
/// with getdents64 straight from the descriptor: a scan of many folders is bound by its
/// system calls, and a DIR stream would add three of its own to every folder.
bool readContents(int fd, FolderContents &out, std::vector<char> &buffer, int *error)
{
    buffer.resize(kEntryBufferBytes);
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        if (got == 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *e = reinterpret_cast<const dirent64 *>(buffer.data() + at);
            at += e->d_reclen;
            const char *name = e->d_name;
            const std::size_t length = std::strlen(name);
            if ((length == 1 && name[0] == '.') ||
                (length == 2 && name[0] == '.' && name[1] == '.'))
                continue;
            out.hasEml = out.hasEml || isEmlName(name, length);

            unsigned char type = e->d_type;
            struct stat st;
            if (type == DT_UNKNOWN && ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
            if (type == DT_DIR) {
                const QByteArray raw(name, qsizetype(length));
                out.subfolders.push_back({raw, FileNameCodec::decode(raw)});
            } else if (type == DT_LNK && ::fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode)) {
                out.linksToFolders.push_back(FileNameCodec::decode(name, qsizetype(length)));
            }
        }
    }
    std::sort(out.subfolders.begin(), out.subfolders.end(),
              [](const Subfolder &a, const Subfolder &b) {
                  return FileSystemOrder::lessThan(a.name, a.rawName, b.name, b.rawName);
              });
    return true;
}

/// Reads a folder tree into ScanNodes, keeping only the branches that hold messages.
class Scanner {
public:
    explicit Scanner(const ScanLog &log) : m_log(log) {}

    /// The folders below the open folder `fd` at `path`, whose own contents are given.
    void collect(int fd, const QString &path, const FolderContents &contents, int depth,
                 std::vector<ScanNode> &out)
    {
        struct stat st;
        const bool known = ::fstat(fd, &st) == 0;
        if (known)
            m_ancestors.emplace_back(st.st_dev, st.st_ino);
        collectBelow(fd, path, contents, depth, out);
        if (known)
            m_ancestors.pop_back();
    }

    std::vector<char> &buffer() { return m_buffer; }

private:
    void collectBelow(int fd, const QString &path, const FolderContents &contents, int depth,
                      std::vector<ScanNode> &out)
    {
        for (const QString &link : contents.linksToFolders)
            note(QStringLiteral("Skipped %1: a symbolic link to a folder is not followed.")
                     .arg(joinPath(path, link)));
        for (const Subfolder &sub : contents.subfolders)
            collectSubfolder(fd, joinPath(path, sub.name), sub, depth + 1, out);
    }

    void collectSubfolder(int parentFd, const QString &path, const Subfolder &sub, int depth,
                          std::vector<ScanNode> &out)
    {
        if (depth > kMaxScanDepth) {
            note(QStringLiteral("Skipped folder %1: it lies more than %2 levels below the source "
                                "folder.")
                     .arg(path)
                     .arg(kMaxScanDepth));
            return;
        }
        // No link is followed here, even one that replaced the folder since it was listed.
        FdHandle fd = FdHandle::openAt(parentFd, sub.rawName.constData(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (!fd.isValid()) {
            const int error = errno;
            if (error != ENOENT) // vanished since it was listed: nothing to report
                note(QStringLiteral("Could not read folder %1: %2.")
                         .arg(path, FdHandle::errorText(error)));
            return;
        }
        // A folder met again below itself (a bind mount can do that) would never end.
        struct stat st;
        const bool known = ::fstat(fd.get(), &st) == 0;
        const std::pair id(st.st_dev, st.st_ino);
        if (known && std::find(m_ancestors.begin(), m_ancestors.end(), id) != m_ancestors.end()) {
            note(
                QStringLiteral("Skipped folder %1: it leads back to a folder above it.").arg(path));
            return;
        }
        FolderContents contents;
        int error = 0;
        if (!readContents(fd.get(), contents, m_buffer, &error)) {
            note(QStringLiteral("Could not read folder %1: %2.")
                     .arg(path, FdHandle::errorText(error)));
            return;
        }
        ScanNode node{sub.name, contents.hasEml, {}};
        if (known)
            m_ancestors.push_back(id);
        collectBelow(fd.get(), path, contents, depth, node.children);
        if (known)
            m_ancestors.pop_back();
        if (node.hasEml || !node.children.empty())
            out.push_back(std::move(node));
    }

    void note(const QString &line)
    {
        if (m_log)
            m_log(LogText::oneLine(line));
    }

    const ScanLog &m_log;
    std::vector<std::pair<dev_t, ino_t>> m_ancestors;
    std::vector<char> m_buffer; ///< entries of the folder being read
};

/// Inserts in file-system order, each item first among its siblings.
void insertNodes(FolderTree &tree, const std::vector<ScanNode> &nodes, FolderTree::Item parent)
{
    for (const ScanNode &node : nodes) {
        const FolderTree::Item item =
            tree.InsertItem(node.name, parent, FolderTree::InsertPos::First);
        if (node.hasEml)
            tree.SetItemData(item, 1);
        tree.Expand(parent);
        insertNodes(tree, node.children, item);
    }
}

/// A folder the user named, opened (a link there is what they chose) and read.
struct NamedFolder {
    FdHandle fd;
    FolderContents contents;
    int error = 0;
    bool readable = false;

    NamedFolder(const QString &path, std::vector<char> &buffer)
        : fd(FdHandle::openAt(AT_FDCWD, FileNameCodec::encode(path).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        error = fd.isValid() ? 0 : errno;
        readable = fd.isValid() && readContents(fd.get(), contents, buffer, &error);
    }
};

void addItemsBelow(FolderTree &tree, const NamedFolder &folder, const QString &path,
                   FolderTree::Item parent, Scanner &scanner)
{
    // The whole branch is read before any item is made, so that a folder without
    // messages of its own gets an item only when something below it holds messages.
    std::vector<ScanNode> nodes;
    scanner.collect(folder.fd.get(), path, folder.contents, 0, nodes);
    insertNodes(tree, nodes, parent);
}

QString readError(int error)
{
    return error == ENOTDIR ? QStringLiteral("it is not a folder") : FdHandle::errorText(error);
}

} // namespace

bool FolderHasEml(const QString &folderPath)
{
    std::vector<char> buffer;
    const NamedFolder folder(folderPath, buffer);
    return folder.readable && folder.contents.hasEml;
}

void AddSubfolderItems(FolderTree &tree, const QString &folderPath, FolderTree::Item parent,
                       const ScanLog &log)
{
    Scanner scanner(log);
    const NamedFolder folder(folderPath, scanner.buffer());
    if (folder.readable)
        addItemsBelow(tree, folder, folderPath, parent, scanner);
    else if (log)
        log(LogText::oneLine(QStringLiteral("Could not read folder %1: %2.")
                                 .arg(folderPath, readError(folder.error))));
}

ScanResult ScanSourceFolder(FolderTree &tree, const QString &rootPath, const ScanLog &log)
{
    Scanner scanner(log);
    const NamedFolder root(rootPath, scanner.buffer());
    ScanResult result;
    result.rootItem =
        tree.InsertItem(rootPath, FolderTree::kRootLevel, FolderTree::InsertPos::Last);
    if (root.contents.hasEml)
        tree.SetItemData(result.rootItem, 1);
    result.rootReadable = root.readable;
    if (root.readable) {
        addItemsBelow(tree, root, rootPath, result.rootItem, scanner);
    } else {
        result.error = readError(root.error);
        if (log)
            log(LogText::oneLine(
                QStringLiteral("Could not read folder %1: %2.").arg(rootPath, result.error)));
    }
    return result;
}

QString FolderPathFromTexts(const QStringList &texts)
{
    QString path;
    for (const QString &text : texts) {
        if (!path.isEmpty() && !path.endsWith(kSeparator))
            path += kSeparator;
        path += text;
    }
    while (path.size() > 1 && path.endsWith(kSeparator))
        path.chop(1);
    return path;
}

QString GetItemFolderPath(const FolderTree &tree, FolderTree::Item item)
{
    return FolderPathFromTexts(tree.GetItemPathTexts(item));
}
