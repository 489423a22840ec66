#pragma once

#include "export/DxlMemoWriter.h"

#include <QString>
#include <QStringList>

#include <functional>

class RunNotifier;

/// @short Exports a database as DXL for a real Notes or Domino: per Notes folder one or
/// more DXL files of whole memos, manifest.json, the import agent and its README, in
/// one output folder.
///
/// Memos are read and written one at a time, attachments a piece at a time, so memory
/// does not grow with the database. Log lines and progress go to the notifier; a line
/// names every memo that could not be exported and every change made to keep a memo
/// importable.
class DxlExport {
public:
    /// A file holds at most this many memos and, past its first memo, about this many
    /// bytes: an importer holds a whole file in memory.
    static constexpr int kMaxMemosPerFile = 2000;
    static constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

    struct Options {
        QString database;
        QString outDir;
        DxlBodyShape body = DxlBodyShape::RichText;
        int maxMemosPerFile = kMaxMemosPerFile; ///< smaller only to try the split cheaply
    };
    struct Result {
        bool started = false;  ///< false: refused before anything was written (`error`)
        bool complete = false; ///< every memo and file written
        bool stopped = false;  ///< ended early on request
        int files = 0;
        qint64 memos = 0;   ///< exported
        qint64 total = 0;   ///< in the database
        qint64 failed = 0;  ///< could not be exported
        qint64 changed = 0; ///< exported with a change that keeps them importable
        QString error;      ///< why the export was refused or cut short
    };

    DxlExport(Options options, RunNotifier &notifier);

    /// Called before each memo; returning false ends the export after the file in hand,
    /// which is finished whole.
    void setKeepGoing(std::function<bool()> keepGoing) { m_keepGoing = std::move(keepGoing); }

    Result run();

private:
    class Run;

    Options m_options;
    RunNotifier &m_notifier;
    std::function<bool()> m_keepGoing;
};

/// "richtext" or "mime", as the command line and the manifest name them.
QString dxlBodyShapeName(DxlBodyShape shape);
