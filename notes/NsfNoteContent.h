#pragma once

#include "notes/LNNote.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

/// @short What one document holds, item by item in its stored form: read from the
/// database (NsfProvenanceReader::contentOf) or from a document held in memory
/// (LNDocument::InMemory), so the two can be compared value for value.
struct NsfNoteContent {
    struct Item {
        QString name;
        LNITEMTYPE type = 0;
        int valueCount = 1;
        QByteArray value; ///< as stored: a list's encoding (see NsfItemCodec), raw bytes
        /// The values of a text or date-time list.
        QStringList values() const;
    };
    struct Attachment {
        QString name;
        QByteArray content;
    };
    std::vector<Item> items;
    std::vector<Attachment> attachments;
};

/// The items and attachments a document handle holds now (saved or not).
NsfNoteContent nsfNoteContent(const LNNote &note);
