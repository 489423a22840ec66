#pragma once

#include "core/RunNotifier.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

/// @short Helpers of the conversion-run tests: a notifier that records, small messages,
/// and what a database holds per folder.
namespace runtest {

/// Records every line and message box; `onLog` runs after each line is recorded, on
/// the run's thread (a test stops the run or removes a file from there).
class RecordingNotifier : public RunNotifier {
public:
    void appendLog(const QString &line) override
    {
        lines << line;
        if (onLog)
            onLog(line);
    }
    /// Also kept apart: the lines that came in one hand-over with others.
    void appendLogLines(const std::vector<LogLine> &batch) override
    {
        for (const LogLine &line : batch)
            handedOver << line.text;
        RunNotifier::appendLogLines(batch);
    }
    void message(const QString &text, Icon, const QString &) override { messages << text; }
    void conversionProgress(qint64 done, qint64 total) override
    {
        lastDone = done;
        lastTotal = total;
    }

    QStringList lines;
    QStringList handedOver;
    QStringList messages;
    qint64 lastDone = -1;
    qint64 lastTotal = -1;
    std::function<void(const QString &)> onLog;
};

/// The template database the build places beside the programs.
QString templateFolder();

/// A small message: "Subject: Message N", "From: Sender N <sN@example.com>".
QByteArray message(int n);
/// The walk's log line for message(n).
QString savingLine(int n);
/// Writes message(n) to `path`, creating folders.
void writeMessage(const QString &path, int n);

/// Folder name → number of documents filed in it; empty when the file cannot be read.
/// Folders of the template's design are left out unless they hold documents.
QMap<QString, int> folderCounts(const QString &databasePath);
/// The number of documents and the title of a database (-1 / empty when unreadable).
int documentCount(const QString &databasePath);
QString databaseTitle(const QString &databasePath);

/// Runs `body` on a thread of its own that cannot read past file permissions even when
/// the tests run as root, so a file with mode 000 is unreadable there. False when the
/// thread could not drop that right (the caller skips).
bool runWithoutPermissionOverride(const std::function<void()> &body);

} // namespace runtest
