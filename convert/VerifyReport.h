#pragma once

#include "convert/SourceVerifier.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

/// @short The forms a check of a database against its source takes: lines for a
/// terminal, a JSON object for programs, an HTML page for a person, and the few lines
/// that close a conversion's log.
///
/// The JSON object is a stable contract; keys are only ever added:
///
///     {
///       "source": "/path/given",          "database": "/path/file.nsf",
///       "deep": true,                     // attachments were compared
///       "verdict": "ok" | "differences" | "cannot_tell" | "unreadable",
///       "error": null | "why the database could not be read",
///       "stopped": false,                 // the check ended early
///       "other_source_roots": ["/where/the/database/was/made/from"],
///       "none_matched": false,            // no file found is in the database at all
///       "source_recorded": true,          // a run recorded this source as its root
///       "other_source_memos": 0,          // memos of other source trees, not compared
///       "totals": COUNTS,
///       "folders": [{"source_dir": "Inbox/2014", "notes_folder": "Mail\\Inbox\\2014",
///                    ...COUNTS}],         // "" is the source root itself
///       "failures":   [{"path", "reason"}],  // recorded failures and skips
///       "missing":    ["Inbox/a.eml"],       // found, neither stored nor failed
///       "changed":    ["Inbox/b.eml"],       // stored, the file holds other bytes now
///       "gone":       ["Inbox/c.eml"],       // stored, the file is no longer there
///       "duplicates": ["Inbox/d.eml"],       // a memo beyond one per file
///       "mismatches": [{"path", "reason"}],  // stored, the memo differs: what, "; " between
///       "renames":    [{"from", "to"}],      // stored under the name "from"
///       "unreadable": [{"path", "reason"}]   // what the check could not read
///     }
///
/// COUNTS is {"found", "stored", "failed", "missing", "changed", "gone", "duplicates",
/// "mismatched", "renamed", "unknown_origin", "unreadable"}, all integers. Paths are
/// relative to the source root, "/" between the parts.
namespace verifyreport {

/// Lines of the terminal report: one per folder with its counts, the total, the
/// verdict, then each list with at most `maxListed` entries and "... and N more".
/// Paths and reasons are made fit for one line each.
QStringList text(const VerifyResult &result, int maxListed = 20);

/// The JSON contract above.
QJsonObject json(const VerifyResult &result);

/// A page of its own (no scripts, nothing fetched): a table of the folders with
/// found / stored / failed / missing, the totals, the failures with their reasons and
/// paths, and the other lists. Every text from the source or the database is escaped.
QString html(const VerifyResult &result);

/// The lines that close a conversion's log, one fact each. The first is always
/// "Check: F found, S stored, X failed, M missing." (or why there are no counts);
/// lines for what is changed, gone, duplicated, mismatched or unreadable follow when
/// there is any, each naming a few paths.
QStringList afterRun(const VerifyResult &result);

} // namespace verifyreport
