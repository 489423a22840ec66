/*
 * Turns the line-based text of a template into a title and a list of records. One pass over the
 * lines collects body text until the next record mark, which closes the record before it; the end
 * of input closes the last. Everything is built in a local object and moved to the caller only at
 * the end, so a failed parse leaves `*out` as it was.
 */
#include "notes/NsfDesignSource_p.h"

#include "notes/NsfFolderName_p.h"

#include <QSet>
#include <QStringList>

namespace {

const QStringList kKinds = {
    QStringLiteral("form"),        QStringLiteral("subform"), QStringLiteral("page"),
    QStringLiteral("view"),        QStringLiteral("folder"),  QStringLiteral("agent"),
    QStringLiteral("sharedfield"), QStringLiteral("outline"),
};
// The trailing blank belongs to the mark: a line "@@" or "@@form" starts no record.
const QString kRecordMark = QStringLiteral("@@ ");
const QString kTitleKey = QStringLiteral("title:");

bool isBlank(const QString &line)
{
    return line.trimmed().isEmpty();
}

QString joinBody(QStringList lines)
{
    // Only whole blank lines go, and only at the ends: "", "  a", "", "b" becomes "  a", "", "b",
    // indentation kept.
    while (!lines.isEmpty() && isBlank(lines.front()))
        lines.removeFirst();
    while (!lines.isEmpty() && isBlank(lines.back()))
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

bool NsfDesignSource::parse(const QString &text, NsfDesignSource *out, QString *error)
{
    NsfDesignSource source;
    QSet<QString> seen;     // kind + name
    QSet<QString> listable; // folder and view names
    QStringList body;
    bool inRecord = false;
    auto fail = [error](int lineNumber, const QString &reason) {
        *error = QStringLiteral("line %1: %2").arg(lineNumber).arg(reason);
        return false;
    };
    // Before the first record there is nothing to store the text in, so this only clears `body`.
    auto finishRecord = [&]() {
        if (inRecord)
            source.records.back().body = joinBody(body);
        body.clear();
    };

    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = normalized.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const int lineNumber = i + 1;
        if (line.startsWith(kRecordMark)) {
            finishRecord();
            const QString rest = line.mid(kRecordMark.size()).trimmed();
            // "@@ form Main Topic" splits at the first blank into "form" and "Main Topic"; "@@
            // form" has none, so its name stays empty and is refused below.
            const qsizetype blank = rest.indexOf(QLatin1Char(' '));
            const QString kind = blank < 0 ? rest : rest.left(blank);
            const QString name = blank < 0 ? QString() : rest.mid(blank + 1).trimmed();
            if (!kKinds.contains(kind))
                return fail(lineNumber, QStringLiteral("unknown design kind \"%1\"").arg(kind));
            if (name.isEmpty())
                return fail(lineNumber, QStringLiteral("a design record needs a name"));
            // A line break cannot occur in a kind or a name here, so the joined key is
            // unambiguous.
            if (seen.contains(kind + QLatin1Char('\n') + name))
                return fail(lineNumber,
                            QStringLiteral("%1 \"%2\" is declared twice").arg(kind, name));
            if (kind == QLatin1String("folder") || kind == QLatin1String("view")) {
                if (!nsffolder::isValid(name))
                    return fail(lineNumber, QStringLiteral("invalid folder name \"%1\"").arg(name));
                // Two folders or two views of one name were caught by `seen`; only a folder
                // against a view gets this far.
                if (listable.contains(name))
                    return fail(
                        lineNumber,
                        QStringLiteral("a folder and a view are both named \"%1\"").arg(name));
                listable.insert(name);
            }
            seen.insert(kind + QLatin1Char('\n') + name);
            source.records.push_back({kind, name, QString()});
            inRecord = true;
        } else if (inRecord) {
            // Inside a record, "#" and "title:" lines are plain body text.
            body.append(line);
        } else if (isBlank(line) || line.startsWith(QLatin1Char('#'))) {
            continue;
        } else if (line.startsWith(kTitleKey)) {
            source.title = line.mid(kTitleKey.size()).trimmed();
        } else {
            return fail(lineNumber, QStringLiteral("expected \"title:\" or \"@@ KIND NAME\""));
        }
    }
    finishRecord();
    *out = std::move(source);
    return true;
}
