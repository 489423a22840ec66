/*
 * Times one DXL export and reports it as PhaseFigures for a benchmark. The input is an output.nsf
 * found under an earlier phase's folder; an empty or vanished path ends the phase early with ok
 * still false and a note. The figures combine the exporter's own result with file sizes read back
 * from disk.
 */
#include "ExportDxlPhase.h"

#include "core/RunNotifier.h"
#include "export/DxlExport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace benchphases {

namespace {

class QuietNotifier : public RunNotifier {
public:
    void appendLog(const QString &) override {}
    void message(const QString &, Icon, const QString &) override {}
};

} // namespace

QString convertedDatabase(const QString &outFolder)
{
    const QStringList runs =
        QDir(outFolder).entryList({QStringLiteral("EML2NSFConversion_*")}, QDir::Dirs);
    // Entries come sorted by name, so with several run folders the first by name is taken.
    return runs.isEmpty() ? QString() : outFolder + QLatin1Char('/') + runs.front() + "/output.nsf";
}

PhaseFigures exportDxl(const QString &database, const QString &outDir, DxlBodyShape body)
{
    PhaseFigures figures;
    if (database.isEmpty() || !QFileInfo::exists(database)) {
        figures.note = QStringLiteral("no database from the convert phase");
        return figures;
    }
    // Files left from an earlier export would otherwise be added to the byte count below.
    QDir(outDir).removeRecursively();
    QuietNotifier notifier;
    DxlExport::Options options;
    options.database = database;
    options.outDir = outDir;
    options.body = body;
    QElapsedTimer clock;
    clock.start();
    const DxlExport::Result result = DxlExport(options, notifier).run();
    // Read before the sizes are summed, so that directory pass stays out of the time.
    figures.seconds = double(clock.nsecsElapsed()) / 1e9;
    figures.messages = result.memos;
    for (const QFileInfo &file : QDir(outDir).entryInfoList(QDir::Files))
        figures.bytes += file.size();
    figures.ok = result.complete;
    figures.note = QStringLiteral("%1 files of DXL").arg(result.files);
    if (!result.complete)
        figures.note = result.error;
    return figures;
}

} // namespace benchphases
