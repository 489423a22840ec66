/*
 * Builds a test's file tree in a temporary folder through system calls on raw bytes. Relative
 * names are joined to the encoded root; write() makes the parent folders first and message() goes
 * through write(), while symlink() and chmod() make none. Errors of these calls are reported to
 * the running test. PermissionsEnforced is a scope guard: its constructor saves and lowers the
 * thread's capabilities, its destructor puts them back.
 */
#include "support/StoreTestSupport.h"

#include "store/FileNameCodec.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// QTemporaryDir replaces the six X with a unique ending, so several trees can share one base
// folder.
ScratchTree::ScratchTree(const QString &base)
    : m_dir(base.isEmpty() ? QTemporaryDir()
                           : QTemporaryDir(base + QStringLiteral("/store-test-XXXXXX")))
{
    // Qt's own removal cannot name entries that are not UTF-8; rm can.
    m_dir.setAutoRemove(false);
}

ScratchTree::~ScratchTree()
{
    if (!m_dir.isValid())
        return;
    // Give back every permission a test took away, then remove everything.
    const QByteArray root = rootBytes();
    // The chmod has to come first: without write and search permission on a folder, an ordinary
    // user's rm cannot empty it.
    const QByteArray command = "chmod -R u+rwx '" + root + "' 2>/dev/null; rm -rf '" + root + "'";
    [[maybe_unused]] const int rc = std::system(command.constData());
}

QString ScratchTree::root() const
{
    return m_dir.path();
}

QByteArray ScratchTree::rootBytes() const
{
    return FileNameCodec::encode(m_dir.path());
}

QString ScratchTree::path(const QByteArray &relative) const
{
    return FileNameCodec::decode(bytes(relative));
}

void ScratchTree::mkdir(const QByteArray &relative) const
{
    QByteArray partial = rootBytes();
    for (const QByteArray &part : relative.split('/')) {
        partial += '/' + part;
        // For "a/b" this makes root/a, then root/a/b. A folder that is there already is no error,
        // so calls may share parents.
        if (::mkdir(partial.constData(), 0755) != 0 && errno != EEXIST)
            ADD_FAILURE() << "mkdir " << partial.constData() << ": " << std::strerror(errno);
    }
}

void ScratchTree::write(const QByteArray &relative, const QByteArray &content) const
{
    const qsizetype slash = relative.lastIndexOf('/');
    // "x/y/m.eml" makes "x/y" first; a name without a slash gives -1 and goes straight into the
    // root.
    if (slash > 0)
        mkdir(relative.left(slash));
    const int fd = ::open(bytes(relative).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << bytes(relative).constData();
    ASSERT_EQ(::write(fd, content.constData(), content.size()), content.size());
    ::close(fd);
}

void ScratchTree::message(const QByteArray &relative, const QByteArray &subject,
                          bool withAttachment) const
{
    QByteArray text =
        "From: Ann <a@example.com>\r\nTo: Bob <b@example.com>\r\nSubject: " + subject +
        "\r\nDate: Mon, 2 Dec 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n";
    if (withAttachment) {
        text += "Content-Type: multipart/mixed; boundary=\"xx\"\r\n\r\n"
                "--xx\r\nContent-Type: text/plain\r\n\r\nBody\r\n"
                "--xx\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n"
                "Content-Disposition: attachment; filename=\"a.pdf\"\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n--xx--\r\n";
    } else {
        text += "Content-Type: text/plain\r\n\r\nBody\r\n";
    }
    write(relative, text);
}

void ScratchTree::symlink(const QByteArray &target, const QByteArray &relative) const
{
    // The target is stored as given and not looked up, so a link may point to nothing.
    ASSERT_EQ(::symlink(target.constData(), bytes(relative).constData()), 0)
        << bytes(relative).constData() << ": " << std::strerror(errno);
}

void ScratchTree::chmod(const QByteArray &relative, int mode) const
{
    ASSERT_EQ(::chmod(bytes(relative).constData(), mode_t(mode)), 0);
}

PermissionsEnforced::PermissionsEnforced()
{
    if (::geteuid() != 0)
        return; // permissions bind already
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    if (::syscall(SYS_capget, &header, m_saved) != 0)
        return;
    // Only a copy is lowered; m_saved keeps the sets as they were for the destructor.
    __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    m_dropped = ::syscall(SYS_capset, &header, reduced) == 0;
    if (!m_dropped)
        ADD_FAILURE() << "could not drop the file-access capabilities";
}

PermissionsEnforced::~PermissionsEnforced()
{
    if (!m_dropped)
        return;
    // Raising the effective set again works because the permitted set was left alone. It applies
    // to the calling thread, so the guard must end on the thread that made it.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    ::syscall(SYS_capset, &header, m_saved);
}
