#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

/// @short An exported DXL file read back with libxml2, independently of the writer:
/// what a test compares with the database.
struct DxlItem {
    QString name;
    QString kind;       ///< "text", "textlist", "datetime", "datetimelist", "richtext", "object"
    QStringList values; ///< texts with <break/> as "\n" and <nonxmlchar/> as the character
    bool summary = true;
    QStringList attachmentRefs; ///< richtext: the names its attachmentrefs point at
    QString fileName;           ///< object: the $FILE's name
    qint64 fileSize = -1;
    QByteArray fileData; ///< object: the decoded filedata
};

struct DxlDocument {
    QString unid;
    QStringList children; ///< element names in order
    QByteArray mime;      ///< the <mime> element's text
    QList<DxlItem> items;
    const DxlItem *item(const QString &name) const;
    QList<const DxlItem *> files() const;
};

struct DxlFile {
    bool wellFormed = false;
    bool hasDoctype = false;
    QString rootName, rootNamespace, version;
    bool valid = false; ///< against the tests' own schema
    QString problems;   ///< what libxml2 said
    QList<DxlDocument> documents;
};

/// Reads and validates one file.
DxlFile readDxlFile(const QString &path);
