// eml2nsf_bench: conversion and listing speed against the I/O and storage floors, and
// peak memory, on a generated tree of saved messages. Not a test: figures are printed,
// nothing fails on them.

#include "BenchPhases.h"
#include "ExportDxlPhase.h"
#include "ForkedPhase.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>
#include <optional>

namespace {

const char kUsage[] =
    "Usage: eml2nsf_bench [--tree DIR | --messages N | --small N] [--sample N] [--work DIR] "
    "[--keep]\n\n"
    "Measures, in one run and side by side: reading every message file (the I/O floor),\n"
    "storing every file's raw bytes as one SQLite row per transaction (the storage floor),\n"
    "listing the largest folder, and converting the whole tree; then the peak memory of\n"
    "converting a sample of the tree against that of the whole tree. Each phase runs in a\n"
    "process of its own after the page cache is warm.\n\n"
    "  --tree DIR      measure an existing tree instead of generating one\n"
    "  --messages N    messages of the generated tree (default 20000)\n"
    "  --small N       measure a tree of N small real messages instead: the test corpus\n"
    "                  copied in turn into five folders (about 6000 is a good size)\n"
    "  --seed S        generator seed (default 1)\n"
    "  --sample N      messages of the sample for the memory comparison (default 2000)\n"
    "  --work DIR      where trees and databases go (default: a temporary folder)\n"
    "  --keep          keep the work folder\n"
    "  --phase NAME    run only one phase, in this process, for a profiler: io, storage,\n"
    "                  list, convert, convert-serial or convert-sample\n";

// Empty or zero fields mean not asked for. A given tree is used as it stands; otherwise small
// above 0 builds the tree from the test corpus, and only then do messages and seed drive the
// generator.
struct Options {
    QString tree;
    int messages = 20000;
    int small = 0;
    int sample = 2000;
    int seed = 1;
    QString work;
    bool keep = false;
    QString phase;
};

std::optional<Options> parse(const QStringList &args)
{
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // An option that needs a value but stands last matches no branch and ends in the final
        // else, so a lone --tree at the end is refused like an unknown word.
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--tree") && hasValue)
            o.tree = args.at(++i);
        else if (a == QLatin1String("--messages") && hasValue)
            o.messages = args.at(++i).toInt();
        else if (a == QLatin1String("--small") && hasValue)
            o.small = args.at(++i).toInt();
        else if (a == QLatin1String("--sample") && hasValue)
            o.sample = args.at(++i).toInt();
        else if (a == QLatin1String("--seed") && hasValue)
            o.seed = args.at(++i).toInt();
        else if (a == QLatin1String("--work") && hasValue)
            o.work = args.at(++i);
        else if (a == QLatin1String("--phase") && hasValue)
            o.phase = args.at(++i);
        else if (a == QLatin1String("--keep"))
            o.keep = true;
        else
            return std::nullopt;
    }
    // toInt() gives 0 for text that is no number, so --messages abc is refused here just as
    // --messages 0 is. For small, 0 is the normal value and means that no such tree is wanted.
    if (o.messages <= 0 || o.sample <= 0 || o.small < 0)
        return std::nullopt;
    return o;
}

// The team's tree generator beside the repository is the one kept up to date; the copy in
// tools/ stands in where the repository is on its own, and a test keeps the two equal.
QString corpusGenerator()
{
    const QString shared = QStringLiteral(EML2NSF_SOURCE_DIR "/../shared/tools/make_corpus.py");
    if (QFileInfo::exists(shared))
        return shared;
    // Not checked for existence: if this one is absent too, python3 ends with an error code and
    // makeCorpus() returns false.
    return QStringLiteral(EML2NSF_SOURCE_DIR "/tools/make_corpus.py");
}

bool makeCorpus(const QString &out, int messages, int seed)
{
    std::printf("generating %d messages into %s ...\n", messages, qPrintable(out));
    // The child writes straight to the same output, past this program's buffer; unflushed, this
    // line could appear after the child's own.
    std::fflush(stdout);
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedChannels);
    python.start(QStringLiteral("python3"),
                 {corpusGenerator(), out, QStringLiteral("--messages"), QString::number(messages),
                  QStringLiteral("--seed"), QString::number(seed)});
    // Waits without a time limit. False covers a python3 that could not be started, one that
    // crashed and one that returned an error; main() then gives up with exit code 1.
    return python.waitForFinished(-1) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

// Resolves the running binary through /proc, so the result does not depend on the current folder,
// and symbolic links are followed to the real file. The conversion phases get it as their template
// folder.
QString programFolder()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

double mib(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

// The name is not copied: it points to a string literal of the phase table in main().
struct Row {
    const char *name;
    PhaseFigures f;
};

// Compares the phases with the floors by messages per second, not by bytes. If storage takes 4 s
// for 20,000 messages (5,000/s) and a conversion 40 s (500/s), the conversion shows 0.10 against
// the storage floor. A phase or floor without a measured time gives 0 instead of a division by
// zero.
void printTable(const std::vector<Row> &rows, const PhaseFigures &io, const PhaseFigures &storage)
{
    std::printf("\n| phase | messages | MiB | seconds | messages/s | MiB/s | CPU s | peak RSS MiB "
                "| vs storage floor | vs I/O floor |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    const double ioRate = io.seconds > 0 ? double(io.messages) / io.seconds : 0;
    const double storageRate = storage.seconds > 0 ? double(storage.messages) / storage.seconds : 0;
    for (const Row &r : rows) {
        const double rate = r.f.seconds > 0 ? double(r.f.messages) / r.f.seconds : 0;
        std::printf("| %s | %lld | %.1f | %.2f | %.0f | %.1f | %.2f | %.1f | %.2f | %.3f |%s%s\n",
                    r.name, r.f.messages, mib(r.f.bytes), r.f.seconds, rate,
                    r.f.seconds > 0 ? mib(r.f.bytes) / r.f.seconds : 0, r.f.cpuSeconds,
                    double(r.f.peakRssKib) / 1024.0, storageRate > 0 ? rate / storageRate : 0,
                    ioRate > 0 ? rate / ioRate : 0, r.f.ok ? "" : " FAILED ",
                    r.f.note.isEmpty() ? "" : qPrintable(QStringLiteral(" (%1)").arg(r.f.note)));
    }
}

} // namespace

// Returns 0 when the phases that ran succeeded, 1 when a tree could not be made or a phase failed,
// and 2 for bad arguments or a tree that is the sample folder.
int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const std::optional<Options> options = parse(args);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // Declared out here because its destructor deletes the folder unless --keep is given: it must
    // live until main() returns, as the phases write below it.
    std::optional<QTemporaryDir> temporary;
    QString work = options->work;
    if (work.isEmpty()) {
        temporary.emplace(QDir::tempPath() + QStringLiteral("/eml2nsf-bench-XXXXXX"));
        temporary->setAutoRemove(!options->keep);
        work = temporary->path();
    }
    QDir().mkpath(work);

    QString tree = options->tree;
    if (tree.isEmpty() && options->small > 0) {
        tree = work + QStringLiteral("/small-tree");
        // In a kept work folder, a tree from an earlier run is taken as it is, whatever count is
        // asked for now. A new one must receive exactly that count.
        if (!QDir(tree).exists() &&
            benchphases::smallMessageTree(QStringLiteral(EML2NSF_SOURCE_DIR "/tests/corpus"), tree,
                                          options->small, 5) != options->small)
            return 1;
    } else if (tree.isEmpty()) {
        tree = work + QStringLiteral("/tree");
        if (!QDir(tree).exists() && !makeCorpus(tree, options->messages, options->seed))
            return 1;
    }
    // The memory comparison takes the same mix, fewer messages: a sample of the tree
    // (a separately generated small tree would differ in its largest messages).
    const QString sampleTree = work + QStringLiteral("/tree-sample");
    // Guards the recursive removal below, which would otherwise delete the tree to be measured.
    // Canonical paths also catch a symbolic link to the same folder; a sample folder that does not
    // exist yet gives an empty path, which differs from that of an existing tree.
    if (QFileInfo(sampleTree).canonicalFilePath() == QFileInfo(tree).canonicalFilePath()) {
        std::fprintf(stderr, "eml2nsf_bench: the tree must not be %s, the sample goes there\n",
                     qPrintable(sampleTree));
        return 2;
    }
    // Files left from an earlier sample would mix with the new ones, and neither link() nor
    // QFile::copy() replaces an existing file.
    QDir(sampleTree).removeRecursively();
    const qint64 sampled = benchphases::sampleTree(tree, sampleTree, options->sample);
    std::printf("sample of %lld messages in %s\n", sampled, qPrintable(sampleTree));

    qint64 largestCount = 0;
    const QString largest = benchphases::largestFolder(tree, &largestCount);
    {
        // The enclosing block ends the life of this list before the memory is trimmed below; kept
        // longer, it would be part of each phase's starting memory.
        const QStringList files = benchphases::messageFiles(tree);
        std::printf("tree %s: %lld messages; largest folder %lld messages\n", qPrintable(tree),
                    qint64(files.size()), largestCount);
        std::printf("warming the page cache: %.1f MiB\n", mib(benchphases::warmPageCache(files)));
        benchphases::warmPageCache(benchphases::messageFiles(sampleTree));
    }
    // Each phase's process starts as a copy of this one: give back what the warm-up used,
    // so that it does not count in every phase's peak memory.
    ::malloc_trim(0);
    // Text still in the buffer would be copied into the child process and could be printed twice.
    std::fflush(stdout);

    const QString templateFolder = programFolder();
    auto phase = [](const char *name, const std::function<PhaseFigures()> &body) {
        std::printf("%s ...\n", name);
        std::fflush(stdout);
        return Row{name, ForkedPhase::run(body)};
    };
    // Empties the folder first, so that a phase does not meet the database of an earlier run.
    auto freshFolder = [&](const QString &name) {
        const QString path = work + QLatin1Char('/') + name;
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        return path;
    };

    struct Phase {
        const char *key;
        const char *name;
        std::function<PhaseFigures()> body;
    };
    // The order matters twice. Rows are later picked by position (0 and 1 the floors, 3 the whole
    // tree, 5 the sample), so a phase inserted before those shifts them. The export phases read
    // what convert has left in the out folder and must come after it.
    const std::vector<Phase> phases{
        {"io", "read every file (I/O floor)", [&] { return benchphases::readEveryFile(tree); }},
        {"storage", "store raw bytes, 1 row per transaction (storage floor)",
         [&] {
             return benchphases::storeRawBytes(tree, freshFolder(QStringLiteral("floor")) +
                                                         QStringLiteral("/floor.db"));
         }},
        {"list", "list the largest folder", [&] { return benchphases::listFolder(largest); }},
        {"convert", "convert the whole tree",
         [&] {
             return benchphases::convertTree(tree, freshFolder(QStringLiteral("out")),
                                             templateFolder, -1);
         }},
        {"convert-serial", "convert the whole tree, no parse-ahead",
         [&] {
             // Has a folder of its own, so the export phases still find the database of the
             // convert phase.
             return benchphases::convertTree(tree, freshFolder(QStringLiteral("out-serial")),
                                             templateFolder, 0);
         }},
        {"convert-sample", "convert a sample of the tree",
         [&] {
             return benchphases::convertTree(sampleTree, freshFolder(QStringLiteral("out-sample")),
                                             templateFolder, -1);
         }},
        // The database of the whole tree as DXL for Notes; MiB are those of the DXL written.
        {"export-dxl", "export the converted database as DXL",
         [&] {
             // The database is looked up when the phase runs, not when this table is built.
             // Running this phase alone needs an out folder from an earlier run in the same work
             // folder.
             return benchphases::exportDxl(
                 benchphases::convertedDatabase(work + QStringLiteral("/out")),
                 work + QStringLiteral("/dxl"), DxlBodyShape::RichText);
         }},
        {"export-dxl-mime", "export the converted database as DXL, MIME bodies",
         [&] {
             return benchphases::exportDxl(
                 benchphases::convertedDatabase(work + QStringLiteral("/out")),
                 work + QStringLiteral("/dxl-mime"), DxlBodyShape::Mime);
         }},
    };
    // Called directly instead of in a child process, so a profiler watching this one sees the
    // work. No peak memory is printed: this process also did the preparation above.
    if (!options->phase.isEmpty()) {
        for (const Phase &p : phases) {
            if (options->phase == QLatin1String(p.key)) {
                const PhaseFigures f = p.body();
                std::printf("%s: %lld messages in %.2f s (%.0f messages/s)%s\n", p.name, f.messages,
                            f.seconds, f.seconds > 0 ? double(f.messages) / f.seconds : 0.0,
                            f.ok ? "" : " FAILED");
                return f.ok ? 0 : 1;
            }
        }
        std::fputs(kUsage, stderr);
        return 2;
    }

    std::vector<Row> rows;
    for (const Phase &p : phases)
        rows.push_back(phase(p.name, p.body));

    printTable(rows, rows.at(0).f, rows.at(1).f);
    const PhaseFigures &whole = rows.at(3).f;
    const PhaseFigures &sample = rows.at(5).f;
    // Shows how far memory grows with the size of the tree: 130 MiB for the whole against 100 MiB
    // for the sample prints +30.0%.
    if (sample.peakRssKib > 0)
        std::printf("\npeak memory: %lld messages %.1f MiB, %lld messages %.1f MiB (%+.1f%%)\n",
                    whole.messages, double(whole.peakRssKib) / 1024.0, sample.messages,
                    double(sample.peakRssKib) / 1024.0,
                    100.0 * double(whole.peakRssKib - sample.peakRssKib) /
                        double(sample.peakRssKib));
    bool ok = true;
    for (const Row &r : rows)
        ok = ok && r.f.ok;
    return ok ? 0 : 1;
}
