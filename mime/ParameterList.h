#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace mime {

/// @short The parameters of a Content-Type or Content-Disposition value
/// ("attachment; filename*0*=utf-8''%E2%82%AC; filename*1=.pdf").
///
/// Lenient as mail needs: an unquoted value runs to the next ";" (blanks and all), a
/// quoted one may lack its closing quote, and a backslash stays a backslash unless it
/// escapes a quote or another backslash (Windows paths are common in file names).
class ParameterList {
public:
    /// `value` is the unfolded field value; parameters start after its first ";".
    explicit ParameterList(QByteArrayView value);

    /// The decoded text of parameter `name` (case-insensitive): RFC 2231 sections joined
    /// in order and converted from their declared charset, or else the plain value with
    /// its RFC 2047 encoded words decoded. nullopt when absent.
    std::optional<QString> text(QByteArrayView name) const;

    /// The value as bytes, without charset conversion (for "charset", "boundary").
    std::optional<QByteArray> value(QByteArrayView name) const;

private:
    struct Parameter {
        QByteArray name; // lower case, as written (with any "*n*" suffix)
        QByteArray value;
    };
    struct Section {
        int index;
        bool encoded;
        QByteArray value;
    };
    std::vector<Section> sectionsOf(QByteArrayView name) const;
    static QByteArray joinSections(const std::vector<Section> &sections, QByteArray *charsetName);
    const Parameter *plain(QByteArrayView name) const;

    std::vector<Parameter> m_parameters;
};

} // namespace mime
