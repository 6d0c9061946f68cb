// Saving a table of the workbench to a file the user names: the export dialog with the
// formats the exports know, and the writing with its notices and failures shown in boxes.
#pragma once

#include <QString>
#include <span>

#include "files/export_table.h"

class QWidget;

namespace molan::workbench {

// Asks for the file to export to, in one of .xlsx, .xls, .csv and .tsv (the format last
// chosen first); empty when the user cancels. Remembers the folder and the format.
QString ask_export_path(QWidget* parent, const QString& title);

// Writes rows to path in the format of its extension. A failure is shown in a box and
// writes nothing; notices (what was changed to fit the format) are shown in a box too.
// Returns whether the file was written.
bool write_table_file(QWidget* parent, const QString& path, std::span<const export_row> rows);

}  // namespace molan::workbench
