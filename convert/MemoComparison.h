#pragma once

#include "notes/NsfNoteContent.h"

#include <QStringList>

/// @short What differs between the memo a message makes now and the memo stored for it,
/// item by item and attachment by attachment, one line each ("Subject differs from the
/// message's", "From is missing", "attachment 1 is named ...").
namespace memocomparison {

struct Options {
    /// Off when the stored memo's body was made in another form than the expected one:
    /// its Body items are then not compared.
    bool body = true;
    /// Off when the message's date does not parse: the stored PostedDate is the moment
    /// of its conversion, which no rebuild can know.
    bool postedDateValue = true;
};

/// Empty when the stored memo holds what the expected one holds.
QStringList differences(const NsfNoteContent &expected, const NsfNoteContent &stored,
                        Options options = {});

} // namespace memocomparison
