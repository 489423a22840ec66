#pragma once

#include <QString>

#include <vector>

/// @short One design record of a template: a form, view, folder, ...
struct NsfDesignRecord {
    QString kind;
    QString name;
    QString body;
};

/// @short The text source of a template database.
///
/// Format, line by line:
///   - before the first record: blank lines, comments starting with "#", and
///     "title: TEXT", the database title;
///   - "@@ KIND NAME" starts a design record (KIND is one of form, subform, page,
///     view, folder, agent, sharedfield, outline; NAME is the rest of the line);
///   - every further line up to the next "@@ " line is the record's text, kept as
///     written, blank lines at its start and end dropped.
/// Records of kind "folder" also become folders of the database. Folder and view
/// names share one namespace, since both are found by name.
struct NsfDesignSource {
    QString title;
    std::vector<NsfDesignRecord> records;

    /// Parses `text`; on failure returns false with "line N: reason" in `error`.
    static bool parse(const QString &text, NsfDesignSource *out, QString *error);
};
