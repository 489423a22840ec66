#include "DxlReadBack.h"

#include <libxml/parser.h>
#include <libxml/relaxng.h>
#include <libxml/tree.h>

namespace {

QString name(const xmlNode *node)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(node->name));
}

QString attr(const xmlNode *node, const char *attribute)
{
    xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(attribute));
    const QString text =
        value ? QString::fromUtf8(reinterpret_cast<const char *>(value)) : QString();
    xmlFree(value);
    return text;
}

QList<const xmlNode *> elements(const xmlNode *parent)
{
    QList<const xmlNode *> list;
    for (const xmlNode *child = parent->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            list.append(child);
    }
    return list;
}

/// Text content with DXL's marks undone: <break/> as a line end, <nonxmlchar/> as itself.
QString dxlText(const xmlNode *node)
{
    QString text;
    for (const xmlNode *child = node->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            text += QString::fromUtf8(reinterpret_cast<const char *>(child->content));
        } else if (child->type == XML_ELEMENT_NODE && name(child) == QLatin1String("break")) {
            text += QLatin1Char('\n');
        } else if (child->type == XML_ELEMENT_NODE && name(child) == QLatin1String("nonxmlchar")) {
            const uint code = attr(child, "value").toUInt(nullptr, 16);
            if (code > 0xFFFF)
                text += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
            else
                text += QChar(char16_t(code));
        }
    }
    return text;
}

DxlItem readItem(const xmlNode *node)
{
    DxlItem item;
    item.name = attr(node, "name");
    item.summary = attr(node, "summary") != QLatin1String("false");
    const QList<const xmlNode *> children = elements(node);
    if (children.isEmpty())
        return item;
    const xmlNode *value = children.front();
    item.kind = name(value);
    if (item.kind == QLatin1String("text") || item.kind == QLatin1String("datetime")) {
        item.values.append(dxlText(value));
    } else if (item.kind == QLatin1String("textlist") ||
               item.kind == QLatin1String("datetimelist")) {
        for (const xmlNode *entry : elements(value))
            item.values.append(dxlText(entry));
    } else if (item.kind == QLatin1String("richtext")) {
        QStringList paragraphs;
        for (const xmlNode *par : elements(value)) {
            if (name(par) != QLatin1String("par"))
                continue;
            bool reference = false;
            for (const xmlNode *inside : elements(par)) {
                if (name(inside) == QLatin1String("attachmentref")) {
                    item.attachmentRefs.append(attr(inside, "name"));
                    reference = true;
                }
            }
            if (!reference)
                paragraphs.append(dxlText(par));
        }
        // As written: a blank line between blocks, an empty paragraph per further one.
        QString text;
        for (qsizetype i = 0; i < paragraphs.size(); ++i) {
            if (i > 0)
                text += paragraphs[i - 1].isEmpty() ? QStringLiteral("\n") : QStringLiteral("\n\n");
            text += paragraphs[i];
        }
        item.values.append(text);
    } else if (item.kind == QLatin1String("object")) {
        const xmlNode *file = elements(value).value(0);
        if (!file)
            return item;
        item.fileName = attr(file, "name");
        item.fileSize = attr(file, "size").toLongLong();
        for (const xmlNode *part : elements(file)) {
            if (name(part) == QLatin1String("filedata"))
                item.fileData = QByteArray::fromBase64(dxlText(part).toLatin1());
        }
    }
    return item;
}

} // namespace

const DxlItem *DxlDocument::item(const QString &wanted) const
{
    for (const DxlItem &entry : items) {
        if (entry.name == wanted)
            return &entry;
    }
    return nullptr;
}

QList<const DxlItem *> DxlDocument::files() const
{
    QList<const DxlItem *> list;
    for (const DxlItem &entry : items) {
        if (entry.name == QLatin1String("$FILE"))
            list.append(&entry);
    }
    return list;
}

DxlFile readDxlFile(const QString &path)
{
    DxlFile result;
    xmlDoc *doc = xmlReadFile(path.toUtf8().constData(), nullptr, XML_PARSE_NONET);
    if (!doc)
        return result;
    result.wellFormed = true;
    result.hasDoctype = xmlGetIntSubset(doc) != nullptr;
    const xmlNode *root = xmlDocGetRootElement(doc);
    result.rootName = name(root);
    result.rootNamespace =
        root->ns ? QString::fromUtf8(reinterpret_cast<const char *>(root->ns->href)) : QString();
    result.version = attr(root, "version");

    xmlRelaxNGParserCtxt *parser = xmlRelaxNGNewParserCtxt(DXL_SCHEMA);
    xmlRelaxNG *schema = xmlRelaxNGParse(parser);
    xmlRelaxNGValidCtxt *validation = xmlRelaxNGNewValidCtxt(schema);
    xmlRelaxNGSetValidStructuredErrors(
        validation,
        [](void *context, xmlErrorPtr error) {
            *static_cast<QString *>(context) += QStringLiteral("line %1: %2")
                                                    .arg(error->line)
                                                    .arg(QString::fromUtf8(error->message));
        },
        &result.problems);
    result.valid = schema && xmlRelaxNGValidateDoc(validation, doc) == 0;
    xmlRelaxNGFreeValidCtxt(validation);
    xmlRelaxNGFree(schema);
    xmlRelaxNGFreeParserCtxt(parser);

    for (const xmlNode *node : elements(root)) {
        DxlDocument document;
        for (const xmlNode *child : elements(node)) {
            document.children.append(name(child));
            if (name(child) == QLatin1String("noteinfo"))
                document.unid = attr(child, "unid");
            else if (name(child) == QLatin1String("mime"))
                document.mime = dxlText(child).toUtf8();
            else if (name(child) == QLatin1String("item"))
                document.items.append(readItem(child));
        }
        result.documents.append(document);
    }
    xmlFreeDoc(doc);
    return result;
}
