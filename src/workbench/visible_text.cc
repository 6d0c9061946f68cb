/*
 * Turns UTF-8 bytes into a QString, keeping a leading byte order mark as the character U+FEFF. It
 * also builds a display form of a word, in which newline, space and tab become visible symbols and
 * other invisible, unassigned or private-use code points become hexadecimal escapes.
 */
#include "workbench/visible_text.h"

#include <QChar>
#include <QList>
#include <QStringView>

namespace molan::workbench {
namespace {

bool shown_as_escape(char32_t c) {
  // Space, tab and newline are handled by visible_word before this test; other spaces such as
  // U+3000, and format characters such as U+FEFF, reach it and are escaped.
  switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return true;
    default:
      return false;
  }
}

QString escape_of(char32_t c) {
  if (c <= 0xff) return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QChar('0'));
  if (c <= 0xffff) return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QChar('0'));
  return QStringLiteral("\\U%1").arg(uint(c), 8, 16, QChar('0'));
}

}  // namespace

QString qstring_of(std::string_view text) {
  constexpr std::string_view bom = "\xef\xbb\xbf";
  // The mark is cut before conversion and put back as U+FEFF, so the result keeps it whatever the
  // converter does with a leading mark.
  const bool marked = text.starts_with(bom);
  if (marked) text.remove_prefix(bom.size());
  QString converted = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  if (marked) converted.prepend(QChar(0xfeff));
  return converted;
}

QString visible_word(std::string_view word) {
  const QString text = qstring_of(word);
  QString shown;
  shown.reserve(text.size());
  // toUcs4 joins surrogate pairs, so each step sees one whole code point.
  for (const char32_t c : QStringView(text).toUcs4()) {
    if (c == U'\n') {
      shown += QChar(0x21b5);  // ↵
    } else if (c == U' ') {
      shown += QChar(0x2423);  // ␣
    } else if (c == U'\t') {
      shown += QChar(0x21e5);  // ⇥
    } else if (shown_as_escape(c)) {
      shown += escape_of(c);
    } else {
      shown += QString::fromUcs4(&c, 1);
    }
  }
  return shown;
}

}  // namespace molan::workbench
