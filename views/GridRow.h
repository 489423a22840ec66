#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

/// @short One row of the message grid as the listing hands it over: the six cell texts
/// in column order (S.No., Attachment, To, From, Subject, Date/Time), whether the
/// attachment image is shown, and the row's data value (the position of its record in
/// the frame's list of summaries).
struct GridRow {
    static constexpr int kColumnCount = 6;
    std::array<QString, kColumnCount> cells;
    bool hasAttachment = false;
    qint64 data = 0;
};
