// Reading the user's own dictionaries: a UTF-8 text file (a byte-order mark allowed), one
// entry a line, "word [frequency] [tag]" separated by single spaces, blank lines skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace molan {

// A user dictionary is missing, unreadable, not UTF-8, or gives a frequency too large.
class user_dict_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One entry of a user dictionary.
struct user_dict_entry {
  std::string word;
  std::optional<std::uint64_t> frequency;  // none: the frequency that lets the word be cut out
  std::string tag;                         // empty: none
  std::size_t line = 0;                    // counted from 1
};

// An entry whose word can never be cut out of a text.
struct never_cut_entry {
  std::size_t line = 0;  // counted from 1
  std::string word;
};

// What was read from one user dictionary.
struct user_dict_summary {
  std::filesystem::path file;
  std::size_t entries = 0;
  // One line for each entry that can never be cut out of a text, naming file and line.
  std::vector<std::string> warnings;
  // The same entries, for a front end to word its own way.
  std::vector<never_cut_entry> never_cut;
};

// The entries of the user dictionary at path, in file order. Throws user_dict_error naming
// the file, and the line and byte offset of a fault in it.
std::vector<user_dict_entry> read_user_dictionary(const std::filesystem::path& path);

// Why word can never be cut out of a text (a character that never joins a run of word
// characters), or empty when it can.
std::string why_never_cut(std::string_view word);

}  // namespace molan
