/*
 * Compares two note contents and returns one readable line per difference. Items on both sides are
 * grouped by name; each expected group is looked up among the stored ones and compared, then
 * stored names without an expected counterpart are listed, and attachments come last. The order of
 * different names therefore does not matter, while the order of items sharing a name does.
 */
#include "convert/MemoComparison.h"

#include <QDateTime>

#include <algorithm>

namespace memocomparison {
namespace {

/// The items of one name, in order: the values a reader sees under that name.
struct NamedItems {
    QString name;
    // Borrowed pointers into the content's item list, which must outlive the groups and stay
    // unmodified.
    std::vector<const NsfNoteContent::Item *> items;
};

// Groups stand in order of first appearance, which also orders the reported lines: items A, B, A
// give A with two items, then B with one.
std::vector<NamedItems> byName(const NsfNoteContent &content)
{
    std::vector<NamedItems> groups;
    for (const NsfNoteContent::Item &item : content.items) {
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const NamedItems &g) { return g.name == item.name; });
        // Inserting may reallocate the vector, so the iterator it returns replaces the old one.
        if (group == groups.end())
            group = groups.insert(groups.end(), NamedItems{item.name, {}});
        group->items.push_back(&item);
    }
    return groups;
}

const NamedItems *find(const std::vector<NamedItems> &groups, const QString &name)
{
    for (const NamedItems &group : groups) {
        if (group.name == name)
            return &group;
    }
    return nullptr;
}

/// Date-times compare as instants: a check run in another time zone than the
/// conversion writes the same moment with another offset.
bool sameDatetimes(const NsfNoteContent::Item &a, const NsfNoteContent::Item &b)
{
    const QStringList left = a.values(), right = b.values();
    if (left.size() != right.size())
        return false;
    for (qsizetype i = 0; i < left.size(); ++i) {
        const QDateTime l = QDateTime::fromString(left.at(i), Qt::ISODate);
        const QDateTime r = QDateTime::fromString(right.at(i), Qt::ISODate);
        // Text that does not parse on either side is compared as written. Otherwise 10:00+02:00
        // equals 08:00Z.
        if (!l.isValid() || !r.isValid() ? left.at(i) != right.at(i) : l != r)
            return false;
    }
    return true;
}

// Without compareValues, the number of items and their types must still match.
bool sameItems(const NamedItems &expected, const NamedItems &stored, bool compareValues)
{
    if (expected.items.size() != stored.items.size())
        return false;
    // A long HTML body is several items; the same chunks are made from the same text.
    for (std::size_t i = 0; i < expected.items.size(); ++i) {
        const NsfNoteContent::Item &e = *expected.items[i];
        const NsfNoteContent::Item &s = *stored.items[i];
        if (e.type != s.type)
            return false;
        if (!compareValues)
            continue;
        if (e.type == LNITEMTYPE_DATETIMES ? !sameDatetimes(e, s)
                                           : e.valueCount != s.valueCount || e.value != s.value)
            return false;
    }
    return true;
}

void compareAttachments(const NsfNoteContent &expected, const NsfNoteContent &stored,
                        QStringList &out)
{
    // Attachments are paired by position, so with unequal counts one missing at the front would
    // make all later pairs look different; only the counts are reported then.
    if (expected.attachments.size() != stored.attachments.size()) {
        out << QStringLiteral("the message has %1 attachments, the memo %2")
                   .arg(expected.attachments.size())
                   .arg(stored.attachments.size());
        return;
    }
    for (std::size_t i = 0; i < stored.attachments.size(); ++i) {
        const NsfNoteContent::Attachment &e = expected.attachments[i];
        const NsfNoteContent::Attachment &s = stored.attachments[i];
        // Both names go into one arg() call, so a file name that contains "%3" is not itself taken
        // for a placeholder.
        if (s.name != e.name)
            out << QStringLiteral("attachment %1 is named \"%2\" in the memo, \"%3\" in the "
                                  "message")
                       .arg(i + 1)
                       .arg(s.name, e.name);
        if (s.content != e.content)
            out << QStringLiteral("attachment %1 (\"%2\") holds other bytes than the message's")
                       .arg(i + 1)
                       .arg(s.name);
    }
}

} // namespace

QStringList differences(const NsfNoteContent &expected, const NsfNoteContent &stored,
                        Options options)
{
    QStringList out;
    // An empty memo gets a single line instead of one per expected name; its attachments are still
    // compared below.
    if (stored.items.empty() && !expected.items.empty()) {
        out << QStringLiteral("the memo holds none of its items");
    } else {
        const std::vector<NamedItems> want = byName(expected), have = byName(stored);
        // Applied in both loops, so with the body option off a missing or additional Body is not
        // reported either.
        auto skipped = [&](const QString &name) {
            return !options.body && name == QLatin1String("Body");
        };
        for (const NamedItems &group : want) {
            if (skipped(group.name))
                continue;
            const NamedItems *found = find(have, group.name);
            if (!found)
                out << QStringLiteral("%1 is missing").arg(group.name);
            else if (!sameItems(group, *found,
                                options.postedDateValue ||
                                    group.name != QLatin1String("PostedDate")))
                out << QStringLiteral("%1 differs from the message's").arg(group.name);
        }
        // Names present on both sides were handled above, so only the additional ones are left to
        // report.
        for (const NamedItems &group : have) {
            if (!skipped(group.name) && !find(want, group.name))
                out << QStringLiteral("%1 is not in the message").arg(group.name);
        }
    }
    compareAttachments(expected, stored, out);
    return out;
}

} // namespace memocomparison
