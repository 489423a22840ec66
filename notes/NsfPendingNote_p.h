#pragma once

#include "notes/LNNote.h"
#include "notes/NsfProvenance.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

/// @short One item as it will be stored: encoded when it is created, so that Save
/// binds the bytes as they are.
struct NsfPendingItem {
    QByteArray name; ///< UTF-8
    LNITEMTYPE type = 0;
    LNITEMFLAGS flags = 0;
    int valueCount = 1;     ///< values of a text or date-time list; 1 for raw items
    QByteArray value;       ///< stored form (see NsfSchema.cpp)
    bool textValue = false; ///< stored as TEXT (lists) rather than a BLOB (raw items)
};

/// @short One attachment, its bytes read when it was added.
struct NsfPendingAttachment {
    QByteArray name; ///< UTF-8
    QByteArray content;
};

/// @short The state behind an LNNote handle: what a document will hold when saved, or
/// which folder or view a folder handle names.
struct NsfPendingNote {
    enum class Kind { Document, Folder, View };
    Kind kind = Kind::Document;
    /// notes.id of a saved document (0 before its first Save); folders.id of a folder.
    std::int64_t id = 0;
    QString name; ///< folders and views
    std::vector<NsfPendingItem> items;
    std::vector<NsfPendingAttachment> attachments;
    /// Documents: the message file it was made from, written with it when it is saved
    /// into a folder during a run.
    std::optional<NsfSourceRecord> source;
};
