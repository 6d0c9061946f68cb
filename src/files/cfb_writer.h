// The Compound File Binary container (version 3, 512-byte sectors) of a legacy Excel
// workbook: one stream named "Workbook" below the root.
#pragma once

#include <string>
#include <string_view>

namespace molan {

// The bytes of a compound file that holds workbook as its "Workbook" stream. The stream
// must be at least 4,096 bytes long (smaller streams belong in a mini stream, which this
// writer does not make); callers pad it with zero bytes after its last record.
std::string compound_file(std::string_view workbook);

}  // namespace molan
