/*
 * Renders one finished VerifyResult in four forms that share small helpers, so a count or a
 * verdict reads alike wherever it appears. Text from the source or the database takes a different
 * route per form: line() for terminal and log lines, esc() for the page, and unaltered into the
 * JSON. The verdict steers the flow: when it says that nothing could be compared, the text, page
 * and log forms end early with the reason, while the JSON object keeps its full set of keys. The
 * functions only read the result and keep no state, so they can be called in any order.
 */
#include "convert/VerifyReport.h"

#include "store/LogText.h"

#include <QJsonArray>

namespace verifyreport {
namespace {

/// Paths named in one line of the closing log before "and N more".
constexpr int kAfterRunPaths = 5;

// Terminal and log lines pass paths, roots, reasons and errors through here, because a file name
// may hold a line break and would otherwise split one fact over several lines. The JSON and HTML
// forms do not use it.
QString line(const QString &text)
{
    return LogText::oneLine(text);
}

// The root's path is the empty string, which would leave nothing before the colon of a report
// line, so it is shown as ".": "" gives "." and "Inbox/2014" stays as it is, made fit for one
// line.
QString folderLabel(const QString &sourceDir)
{
    return sourceDir.isEmpty() ? QStringLiteral(".") : line(sourceDir);
}

// These words are the values of "verdict" in the JSON contract, so changing one breaks the
// programs that read it. The switch has no default, which lets a compiler that checks enum
// switches point out a verdict added later; the return after it gives every path a value.
QString verdictWord(VerifyResult::Verdict verdict)
{
    switch (verdict) {
    case VerifyResult::Verdict::Ok:
        return QStringLiteral("ok");
    case VerifyResult::Verdict::Differences:
        return QStringLiteral("differences");
    case VerifyResult::Verdict::CannotTell:
        return QStringLiteral("cannot_tell");
    case VerifyResult::Verdict::Unreadable:
        break;
    }
    return QStringLiteral("unreadable");
}

QString cannotTellText()
{
    return QStringLiteral("Cannot tell: this database does not record where its memos came "
                          "from (it was made before sources were recorded).");
}

// Used by both the terminal report and the page, so it returns plain text and html() escapes the
// whole sentence. The roots are joined first and then made into one line together.
QString otherSourcesText(const VerifyResult &r)
{
    return QStringLiteral("%1 %2 of this database belong to other sources (%3) and are not "
                          "compared.")
        .arg(r.otherSourceMemos)
        .arg(r.otherSourceMemos == 1 ? QStringLiteral("memo") : QStringLiteral("memos"))
        .arg(line(r.otherSourceRoots.join(QLatin1String(", "))));
}

// The four main counts, printed even when zero, so that a reader can see that nothing is missing.
// The same wording serves the folder rows, the total and the first line of afterRun(), whose form
// the header promises; a change here changes all of them.
QString countsLine(const VerifyResult::Counts &c)
{
    return QStringLiteral("%1 found, %2 stored, %3 failed, %4 missing")
        .arg(c.found)
        .arg(c.stored)
        .arg(c.failed)
        .arg(c.missing);
}

/// ", 2 changed, 1 gone" for the counts beyond the four main ones that are not zero.
QString otherCounts(const VerifyResult::Counts &c)
{
    // Each part brings its own leading ", " so that the result can be put straight after
    // countsLine(). When every extra count is zero the text is empty and the line simply ends
    // there; html() tests for that and cuts the first separator off.
    QString text;
    const struct {
        qint64 value;
        const char *word;
    } extra[] = {{c.changed, "changed"},
                 {c.gone, "gone"},
                 {c.duplicates, "duplicated"},
                 {c.mismatched, "mismatched"},
                 {c.renamed, "renamed"},
                 {c.unreadable, "unreadable"},
                 {c.unknownOrigin, "of unknown origin"}};
    // The table's order is the order of the output, and zero counts are passed over: changed 2,
    // gone 0, renamed 1 gives ", 2 changed, 1 renamed".
    for (const auto &e : extra) {
        if (e.value > 0)
            text += QStringLiteral(", %1 %2").arg(e.value).arg(QLatin1String(e.word));
    }
    return text;
}

// Plain text without escaping beyond the error's single line, so html() must escape what it gets.
QString verdictLine(const VerifyResult &r)
{
    switch (r.verdict) {
    case VerifyResult::Verdict::Ok:
        return QStringLiteral("Everything arrived: every message found is stored once or "
                              "failed with its reason.");
    case VerifyResult::Verdict::Differences:
        // A stopped check has not seen the whole tree, so the sentence speaks of the early end
        // rather than claiming that messages did not arrive.
        return r.stopped ? QStringLiteral("The check was stopped before the end.")
                         : QStringLiteral("Not everything arrived: see the lists below.");
    case VerifyResult::Verdict::CannotTell:
        return cannotTellText();
    case VerifyResult::Verdict::Unreadable:
        break;
    }
    return QStringLiteral("The database could not be read: %1.").arg(line(r.error));
}

// The title carries the full size even when the list is cut. With 23 items and maxListed 20 it
// adds "Title (23):", twenty indented items and "  ... and 3 more"; with exactly 20 there is no
// last line. An empty list adds nothing, not even its title. Items must already be fit for one
// line, which the lines() overloads see to.
void appendList(QStringList &out, const QString &title, const QStringList &items, int maxListed)
{
    if (items.isEmpty())
        return;
    out << QStringLiteral("%1 (%2):").arg(title).arg(items.size());
    // The template argument is spelled out because the list's size and maxListed may be of
    // different integer types, which std::min would not deduce.
    const int shown = int(std::min<qsizetype>(items.size(), maxListed));
    for (int i = 0; i < shown; ++i)
        out << QStringLiteral("  ") + items.at(i);
    if (items.size() > shown)
        out << QStringLiteral("  ... and %1 more").arg(items.size() - shown);
}

QStringList lines(const QStringList &paths)
{
    QStringList out;
    for (const QString &path : paths)
        out << line(path);
    return out;
}

// An entry may stand for a folder, the root included, so its path goes through folderLabel() and
// an unreadable root reads ".: reason" instead of starting with the colon.
QStringList lines(const QList<VerifyResult::Entry> &entries)
{
    QStringList out;
    for (const VerifyResult::Entry &entry : entries)
        out << QStringLiteral("%1: %2").arg(folderLabel(entry.path), line(entry.reason));
    return out;
}

QStringList lines(const QList<VerifyResult::Rename> &renames)
{
    QStringList out;
    for (const VerifyResult::Rename &rename : renames)
        out << QStringLiteral("%1 -> %2").arg(line(rename.from), line(rename.to));
    return out;
}

/// "a.eml, b.eml and 3 more"
QString fewPaths(const QStringList &paths)
{
    // Only the paths that will be shown are made into single lines, so callers hand in raw paths.
    // Seven paths give five names and " and 2 more"; five give all five and no tail.
    QStringList shown;
    for (int i = 0; i < paths.size() && i < kAfterRunPaths; ++i)
        shown << line(paths.at(i));
    QString text = shown.join(QLatin1String(", "));
    if (paths.size() > kAfterRunPaths)
        text += QStringLiteral(" and %1 more").arg(paths.size() - kAfterRunPaths);
    return text;
}

// Reduces entries to paths for fewPaths(), leaving the reasons out to keep the log line short. The
// root becomes "." here, since an empty name would vanish between the commas. Paths stay raw
// because fewPaths() calls line() itself.
QStringList entryPaths(const QList<VerifyResult::Entry> &entries)
{
    QStringList paths;
    for (const VerifyResult::Entry &entry : entries)
        paths << (entry.path.isEmpty() ? QStringLiteral(".") : entry.path);
    return paths;
}

// Gives a flat object, so that json() can use it both as "totals" and as the start of a folder
// row. The keys are part of the contract and differ in places from the words otherCounts() prints,
// such as "duplicates" against "duplicated".
QJsonObject countsJson(const VerifyResult::Counts &c)
{
    return QJsonObject{{QStringLiteral("found"), c.found},
                       {QStringLiteral("stored"), c.stored},
                       {QStringLiteral("failed"), c.failed},
                       {QStringLiteral("missing"), c.missing},
                       {QStringLiteral("changed"), c.changed},
                       {QStringLiteral("gone"), c.gone},
                       {QStringLiteral("duplicates"), c.duplicates},
                       {QStringLiteral("mismatched"), c.mismatched},
                       {QStringLiteral("renamed"), c.renamed},
                       {QStringLiteral("unknown_origin"), c.unknownOrigin},
                       {QStringLiteral("unreadable"), c.unreadable}};
}

// Paths and reasons go in as they are, with "" for the root, as the contract has it; the "." of
// the other forms is for people only.
QJsonArray entriesJson(const QList<VerifyResult::Entry> &entries)
{
    QJsonArray array;
    for (const VerifyResult::Entry &entry : entries)
        array.append(QJsonObject{{QStringLiteral("path"), entry.path},
                                 {QStringLiteral("reason"), entry.reason}});
    return array;
}

// Source and database text has to pass through here before it enters the page, or a file name such
// as "<b>.eml" would be read as markup.
QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// Rows are inserted as ready markup, which lets callers wrap paths in spans, so the caller must
// have escaped the text inside them. Only the title is escaped here. No rows give an empty string,
// so the page shows no heading without a list.
QString htmlList(const QString &title, const QStringList &rows)
{
    if (rows.isEmpty())
        return {};
    QString out = QStringLiteral("<h2>%1 (%2)</h2>\n<ul>\n").arg(esc(title)).arg(rows.size());
    for (const QString &row : rows)
        out += QStringLiteral("<li>%1</li>\n").arg(row);
    return out + QStringLiteral("</ul>\n");
}

// Unlike htmlList() this takes raw entries and escapes path and reason itself; passing it escaped
// text would show the entities to the reader.
QString htmlEntries(const QString &title, const QList<VerifyResult::Entry> &entries,
                    const QString &reasonHeading)
{
    if (entries.isEmpty())
        return {};
    QString out = QStringLiteral("<h2>%1 (%2)</h2>\n<table>\n<tr><th>File</th><th>%3</th></tr>\n")
                      .arg(esc(title))
                      .arg(entries.size())
                      .arg(esc(reasonHeading));
    for (const VerifyResult::Entry &entry : entries)
        out += QStringLiteral("<tr><td class=\"path\">%1</td><td>%2</td></tr>\n")
                   .arg(esc(entry.path.isEmpty() ? QStringLiteral(".") : entry.path),
                        esc(entry.reason));
    return out + QStringLiteral("</table>\n");
}

QStringList escapedPaths(const QStringList &paths)
{
    QStringList out;
    for (const QString &path : paths)
        out << QStringLiteral("<span class=\"path\">%1</span>").arg(esc(path));
    return out;
}

} // namespace

QStringList text(const VerifyResult &r, int maxListed)
{
    QStringList out;
    // With these two verdicts there are no counts to report, and a table of zeros would look like
    // a result, so the reason is the whole report.
    if (r.verdict == VerifyResult::Verdict::CannotTell ||
        r.verdict == VerifyResult::Verdict::Unreadable) {
        out << verdictLine(r);
        return out;
    }
    out << QStringLiteral("Checked %1 against %2%3.")
               .arg(line(r.sourceRoot), line(r.database),
                    r.deep ? QStringLiteral(", attachments included") : QString());
    // When no run recorded the given root, the recorded ones are named to explain why files may
    // still match: paths are compared below the root, so a moved tree has the same ones. When the
    // root was recorded, the others are separate trees and appear only through the memo count
    // below.
    if (!r.sourceRecorded) {
        for (const QString &root : r.otherSourceRoots)
            out << QStringLiteral("The database was made from %1; files are compared by their "
                                  "paths below it.")
                       .arg(line(root));
    }
    if (r.otherSourceMemos > 0)
        out << otherSourcesText(r);
    if (r.noneMatched)
        out << QStringLiteral("None of the files found is in this database: it was made from "
                              "another source.");
    // A folder line joins the label, the main counts and any extras, for example "  Inbox: 3
    // found, 2 stored, 1 failed, 0 missing, 1 renamed".
    for (const VerifyResult::Folder &folder : r.folders)
        out << QStringLiteral("  %1: %2%3")
                   .arg(folderLabel(folder.sourceDir), countsLine(folder.counts),
                        otherCounts(folder.counts));
    out << QStringLiteral("Total: %1%2.").arg(countsLine(r.totals), otherCounts(r.totals));
    out << verdictLine(r);
    appendList(out, QStringLiteral("Failed"), lines(r.failures), maxListed);
    appendList(out, QStringLiteral("Missing"), lines(r.missing), maxListed);
    appendList(out, QStringLiteral("Changed since stored"), lines(r.changed), maxListed);
    appendList(out, QStringLiteral("Gone from the source"), lines(r.gone), maxListed);
    appendList(out, QStringLiteral("Stored more than once"), lines(r.duplicates), maxListed);
    appendList(out, QStringLiteral("Memo differs from its message"), lines(r.mismatches),
               maxListed);
    appendList(out, QStringLiteral("Renamed since stored"), lines(r.renames), maxListed);
    appendList(out, QStringLiteral("Could not be read"), lines(r.unreadable), maxListed);
    if (r.totals.unknownOrigin > 0)
        out << QStringLiteral("%1 memos are of unknown origin (saved before sources were "
                              "recorded); they are not counted above.")
                   .arg(r.totals.unknownOrigin);
    return out;
}

QJsonObject json(const VerifyResult &r)
{
    QJsonArray folders;
    for (const VerifyResult::Folder &folder : r.folders) {
        // The folder's two names are added beside the counts in the same object, not in a nested
        // one, as the contract lays out.
        QJsonObject row = countsJson(folder.counts);
        row.insert(QStringLiteral("source_dir"), folder.sourceDir);
        row.insert(QStringLiteral("notes_folder"), folder.notesFolder);
        folders.append(row);
    }
    QJsonArray renames;
    for (const VerifyResult::Rename &rename : r.renames)
        renames.append(
            QJsonObject{{QStringLiteral("from"), rename.from}, {QStringLiteral("to"), rename.to}});
    // Every key is written whatever the verdict, with empty arrays where there is nothing to list,
    // so a reader need not test whether a key exists. Lists are complete here; no limit applies as
    // in text().
    return QJsonObject{
        {QStringLiteral("source"), r.sourceRoot},
        {QStringLiteral("database"), r.database},
        {QStringLiteral("deep"), r.deep},
        {QStringLiteral("verdict"), verdictWord(r.verdict)},
        {QStringLiteral("error"), r.error.isEmpty() ? QJsonValue() : QJsonValue(r.error)},
        {QStringLiteral("stopped"), r.stopped},
        {QStringLiteral("other_source_roots"), QJsonArray::fromStringList(r.otherSourceRoots)},
        {QStringLiteral("none_matched"), r.noneMatched},
        {QStringLiteral("source_recorded"), r.sourceRecorded},
        {QStringLiteral("other_source_memos"), r.otherSourceMemos},
        {QStringLiteral("totals"), countsJson(r.totals)},
        {QStringLiteral("folders"), folders},
        {QStringLiteral("failures"), entriesJson(r.failures)},
        {QStringLiteral("missing"), QJsonArray::fromStringList(r.missing)},
        {QStringLiteral("changed"), QJsonArray::fromStringList(r.changed)},
        {QStringLiteral("gone"), QJsonArray::fromStringList(r.gone)},
        {QStringLiteral("duplicates"), QJsonArray::fromStringList(r.duplicates)},
        {QStringLiteral("mismatches"), entriesJson(r.mismatches)},
        {QStringLiteral("renames"), renames},
        {QStringLiteral("unreadable"), entriesJson(r.unreadable)},
    };
}

QString html(const VerifyResult &r)
{
    // The policy forbids every load and allows only inline styles; without that exception a
    // browser would ignore the style block below it.
    QString page = QStringLiteral(
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'\">\n<title>Did everything arrive?</title>\n<style>\n"
        "body { font-family: sans-serif; margin: 2em; }\n"
        "table { border-collapse: collapse; margin-bottom: 1.5em; }\n"
        "th, td { border: 1px solid #bbb; padding: 0.25em 0.6em; text-align: left; }\n"
        "td.n { text-align: right; }\n.path { font-family: monospace; }\n"
        "tr.total td { font-weight: bold; }\n.bad { color: #a00; }\n.ok { color: #060; }\n"
        "</style>\n</head>\n<body>\n<h1>Did everything arrive?</h1>\n");
    page += QStringLiteral("<p>Source: <span class=\"path\">%1</span><br>Database: "
                           "<span class=\"path\">%2</span></p>\n")
                .arg(esc(r.sourceRoot), esc(r.database));
    const bool ok = r.verdict == VerifyResult::Verdict::Ok;
    page += QStringLiteral("<p class=\"%1\">%2</p>\n")
                .arg(ok ? QStringLiteral("ok") : QStringLiteral("bad"), esc(verdictLine(r)));
    if (!r.sourceRecorded) {
        for (const QString &root : r.otherSourceRoots)
            page += QStringLiteral("<p>The database was made from <span class=\"path\">%1</span>;"
                                   " files are compared by their paths below it.</p>\n")
                        .arg(esc(root));
    }
    if (r.otherSourceMemos > 0)
        page += QStringLiteral("<p>%1</p>\n").arg(esc(otherSourcesText(r)));
    // Source, database and verdict are on the page by now, so an early end still says what was
    // checked and why there are no figures. The closing tags must be added here as well as at the
    // end.
    if (r.verdict == VerifyResult::Verdict::CannotTell ||
        r.verdict == VerifyResult::Verdict::Unreadable)
        return page + QStringLiteral("</body>\n</html>\n");

    page += QStringLiteral("<h2>Folders</h2>\n<table>\n<tr><th>Folder</th><th>Notes folder</th>"
                           "<th>Found</th><th>Stored</th><th>Failed</th><th>Missing</th></tr>\n");
    // The first argument is a whole attribute with its leading space, or nothing for a plain row,
    // since it is placed directly after "<tr". It is inserted unescaped and so must stay a fixed
    // literal.
    auto row = [](const QString &cls, const QString &folder, const QString &notes,
                  const VerifyResult::Counts &c) {
        return QStringLiteral("<tr%1><td class=\"path\">%2</td><td>%3</td><td class=\"n\">%4</td>"
                              "<td class=\"n\">%5</td><td class=\"n\">%6</td>"
                              "<td class=\"n\">%7</td></tr>\n")
            .arg(cls, esc(folder), esc(notes))
            .arg(c.found)
            .arg(c.stored)
            .arg(c.failed)
            .arg(c.missing);
    };
    for (const VerifyResult::Folder &folder : r.folders)
        page += row(QString(), folder.sourceDir.isEmpty() ? QStringLiteral(".") : folder.sourceDir,
                    folder.notesFolder, folder.counts);
    page += row(QStringLiteral(" class=\"total\""), QStringLiteral("Total"), QString(), r.totals);
    page += QStringLiteral("</table>\n");
    // The text starts with the separator ", ", which mid(2) removes: ", 2 changed, 1 gone" becomes
    // "Also: 2 changed, 1 gone."
    if (const QString more = otherCounts(r.totals); !more.isEmpty())
        page += QStringLiteral("<p>Also: %1.</p>\n").arg(esc(more.mid(2)));

    page += htmlEntries(QStringLiteral("Failures"), r.failures, QStringLiteral("Reason"));
    page += htmlList(QStringLiteral("Missing"), escapedPaths(r.missing));
    page += htmlList(QStringLiteral("Changed since stored"), escapedPaths(r.changed));
    page += htmlList(QStringLiteral("Gone from the source"), escapedPaths(r.gone));
    page += htmlList(QStringLiteral("Stored more than once"), escapedPaths(r.duplicates));
    page += htmlEntries(QStringLiteral("Memo differs from its message"), r.mismatches,
                        QStringLiteral("What differs"));
    // The arrow entity and the spans are markup of the page's own, so the two paths are escaped
    // one by one before they are put between them.
    QStringList renames;
    for (const VerifyResult::Rename &rename : r.renames)
        renames << QStringLiteral("<span class=\"path\">%1</span> &rarr; "
                                  "<span class=\"path\">%2</span>")
                       .arg(esc(rename.from), esc(rename.to));
    page += htmlList(QStringLiteral("Renamed since stored"), renames);
    page += htmlEntries(QStringLiteral("Could not be read"), r.unreadable, QStringLiteral("Why"));
    return page + QStringLiteral("</body>\n</html>\n");
}

QStringList afterRun(const VerifyResult &r)
{
    QStringList out;
    // The two verdicts without counts return their single line at once; Ok and Differences go on
    // to the counts.
    switch (r.verdict) {
    case VerifyResult::Verdict::CannotTell:
        return {QStringLiteral("Check: cannot tell; this database does not record where its "
                               "memos came from.")};
    case VerifyResult::Verdict::Unreadable:
        return {QStringLiteral("Check: the database could not be read: %1.").arg(line(r.error))};
    default:
        break;
    }
    const VerifyResult::Counts &c = r.totals;
    out << QStringLiteral("Check: %1.").arg(countsLine(c));
    if (!r.missing.isEmpty())
        out << QStringLiteral("Check: missing: %1.").arg(fewPaths(r.missing));
    if (!r.changed.isEmpty())
        out << QStringLiteral("Check: changed in the source since stored: %1.")
                   .arg(fewPaths(r.changed));
    if (!r.gone.isEmpty())
        out << QStringLiteral("Check: stored, but gone from the source: %1.").arg(fewPaths(r.gone));
    if (!r.duplicates.isEmpty())
        out << QStringLiteral("Check: stored more than once: %1.").arg(fewPaths(r.duplicates));
    if (!r.mismatches.isEmpty())
        out << QStringLiteral("Check: memo differs from its message: %1.")
                   .arg(fewPaths(entryPaths(r.mismatches)));
    if (!r.unreadable.isEmpty())
        out << QStringLiteral("Check: could not be read now: %1.")
                   .arg(fewPaths(entryPaths(r.unreadable)));
    // Renames get a number only; the pairs of old and new paths are left to the full reports.
    if (c.renamed > 0)
        out << QStringLiteral("Check: %1 stored under an earlier name.").arg(c.renamed);
    if (c.unknownOrigin > 0)
        out << QStringLiteral("Check: %1 memos of unknown origin (saved before sources were "
                              "recorded).")
                   .arg(c.unknownOrigin);
    // Only one closing remark is made, and a stopped check takes precedence, as in verdictLine().
    // A check that ran to its end with verdict Ok adds none.
    if (r.stopped)
        out << QStringLiteral("Check: stopped before the end.");
    else if (r.verdict == VerifyResult::Verdict::Differences)
        out << QStringLiteral("Check: not everything arrived; 'eml2nsf verify' lists every file.");
    return out;
}

} // namespace verifyreport
