// The file form of partial counts, version 1: a text file that one machine writes and
// another merges. Text, so that it can be read, compared and checked by hand and produced
// or consumed by other tools; checksummed, so that a damaged copy is refused rather than
// merged into wrong counts.
//
// UTF-8, lines ended by a line feed, fields separated by tabs. In names, words and tags a
// backslash, tab, line feed and carriage return are written \\, \t, \n and \r; no other
// backslash sequence occurs. Numbers are decimal. The lines, in this order:
//
//   molan-partial<TAB>1                    what the file is, and the version of its form
//   model<TAB>H                            the model's checksum, 16 lower-case hex digits
//   files<TAB>F                            the number of counted files, then F lines:
//   TOKENS<TAB>KEPT<TAB>NAME               tokens cut from the file, tokens kept, its name
//   entries<TAB>E                          the number of entries, then E lines:
//   WORD<TAB>TAG<TAB>COUNT<TAB>I:C[ I:C]…  a tagged word, its count, and its count C in each
//                                          file I (0 is the first file above) where C > 0,
//                                          by ascending I; the Cs add up to COUNT
//   end<TAB>H                              XXH3-64 of every byte before this line, 16
//                                          lower-case hex digits; nothing follows
//
// The entries stand in order of first occurrence over the files in their order; no tagged
// word stands twice; the counts of each file add up to its KEPT.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "analysis/partial_counts.h"

namespace molan {

// The version of the file form that this program writes and reads.
inline constexpr int partial_version = 1;

// The file form of counts. Written with write_file_atomically by whoever saves it.
std::string partial_text(const partial_counts& counts);

// The counts that the file form text holds; name names it in errors. Throws partial_error
// naming name and the line for a file that is damaged, of another kind or of another
// version, or whose numbers do not add up.
partial_counts parse_partial(std::string_view text, std::string_view name);

// The counts in the file at path. Throws partial_error (a file that cannot be read too).
partial_counts read_partial(const std::filesystem::path& path);

// The counts of the files at paths merged in their order. Throws partial_error naming the
// file that is damaged or was counted with another model than the first.
partial_counts merge_partial_files(std::span<const std::filesystem::path> paths);

}  // namespace molan
