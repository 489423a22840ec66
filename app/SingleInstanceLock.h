#pragma once

#include <QString>

/// @short The machine-wide "one instance" lock: a name in Linux's abstract Unix socket
/// namespace, bound for as long as this object lives.
///
/// The kernel drops the name with the last descriptor, so an instance that crashed or
/// was killed never blocks the next one, and no file is left anywhere. The descriptor
/// is close-on-exec: a browser or help viewer started by the program must not inherit
/// the lock. The namespace belongs to the network namespace, so a process in another
/// container does not see the name.
class SingleInstanceLock {
public:
    /// The name the product has always used for its instance guard.
    static constexpr const char *kDefaultName = "Global\\{ORVOTEKEML2NSFCONV_EXE}";

    enum class Result {
        Acquired,    ///< this process holds the name
        AlreadyHeld, ///< another live process holds it
        Unavailable, ///< the lock could not be made at all (no socket); not a refusal
    };

    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    /// Tries to take `name`. Calling it again releases what was held before.
    [[nodiscard]] Result acquire(const QString &name);
    void release();
    bool isHeld() const { return m_fd >= 0; }
    /// The system's description of the last failure, for diagnostics.
    QString errorString() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};
