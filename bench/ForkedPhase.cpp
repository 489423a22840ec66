/*
 * Runs a phase in a forked child and brings its figures back through a pipe, then adds the CPU
 * time and peak memory that the kernel reports when the child is reaped. Failures come back as
 * figures with ok false and a note.
 */
#include "ForkedPhase.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

#include <cerrno>
#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const QByteArray &bytes)
{
    // A pipe may take only part of the data per write, so the loop continues from what was
    // accepted and retries after a signal.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray readAll(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means that the write end is closed; an error also ends the loop, with the bytes
        // read so far.
        if (n <= 0)
            return bytes;
        bytes.append(buffer, n);
    }
}

} // namespace

PhaseFigures ForkedPhase::run(const std::function<PhaseFigures()> &body)
{
    PhaseFigures figures;
    int channel[2];
    if (::pipe(channel) != 0) {
        figures.note = QStringLiteral("no pipe");
        return figures;
    }
    // Output still buffered here would be copied into the child and printed twice, since the child
    // flushes too.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        figures.note = QStringLiteral("fork failed");
        return figures;
    }
    if (child == 0) {
        ::close(channel[0]);
        const PhaseFigures result = body();
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The order and types must match the extraction in the parent.
        out << result.messages << result.bytes << result.seconds << result.ok << result.note;
        writeAll(channel[1], bytes);
        ::close(channel[1]);
        std::fflush(nullptr);
        ::_exit(result.ok ? 0 : 1);
    }
    ::close(channel[1]);
    // Reading comes before waiting: a child blocked on a full pipe would never exit.
    const QByteArray bytes = readAll(channel[0]);
    ::close(channel[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    QDataStream in(bytes);
    in >> figures.messages >> figures.bytes >> figures.seconds >> figures.ok >> figures.note;
    // A child that dies before sending everything leaves the stream short, which shows up here.
    if (in.status() != QDataStream::Ok) {
        figures.ok = false;
        figures.note = QStringLiteral("the phase died (status %1)").arg(status);
    }
    figures.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    figures.peakRssKib = usage.ru_maxrss;
    return figures;
}
