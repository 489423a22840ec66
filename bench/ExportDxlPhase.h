#pragma once

#include "ForkedPhase.h"
#include "export/DxlMemoWriter.h"

#include <QString>

namespace benchphases {

/// The database the conversion phase made under `outFolder` (its run folder's
/// output.nsf), or empty.
QString convertedDatabase(const QString &outFolder);
/// Our DXL export of `database` into `outDir`, as `eml2nsf export-dxl` makes it. Counts
/// memos and the bytes of the files written.
PhaseFigures exportDxl(const QString &database, const QString &outDir, DxlBodyShape body);

} // namespace benchphases
