// Words as the table shows them: whitespace and control characters made visible, so that
// no row looks blank.
#pragma once

#include <QString>
#include <string_view>

namespace molan::workbench {

// UTF-8 text as a QString, keeping a leading byte-order mark (QString::fromUtf8 drops it).
QString qstring_of(std::string_view text);

// word (UTF-8) with a line feed shown as ↵, a space as ␣, a tab as ⇥, and every other
// control, format, separator, surrogate, private-use or unassigned character as an escape
// (\x0d, \u3000, \U000f0000).
QString visible_word(std::string_view word);

}  // namespace molan::workbench
