/*
 * Writes partial counts in the checksummed text form and reads that form back, either alone or
 * merged one file after another. Reading goes through line_reader, which hands out one line at a
 * time, splits it into tab-separated fields and turns every fault into a partial_error naming the
 * file and the current line. read_head must run first: it checks the first line, the version and
 * the model. read_body then appends the file lines and entries to a partial_counts, after any
 * files it already holds, and checks the end checksum and the per-file totals last. partial_text
 * writes exactly the lines these two consume.
 */
#include "analysis/partial_file.h"

#include <fmt/format.h>
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>

#include "files/delimited_text.h"

namespace molan {
namespace {

// The first field of the first line; read_head also uses it as the label of the version number.
constexpr std::string_view magic = "molan-partial";

// The lines of a partial file, read one by one, with what it takes to report a fault.
class line_reader {
 public:
  line_reader(std::string_view text, std::string_view name) : text_(text), name_(name) {}

  // Every fault met while reading ends here; line_ is the 1-based number of the line last returned
  // by next, so a fault in a line's fields names that line.
  [[noreturn]] void fail(std::string_view detail) const {
    throw partial_error(fmt::format("partial error: '{}' line {}: {}", name_, line_, detail));
  }

  // The next line, without its line feed.
  std::string_view next() {
    ++line_;
    // at_ reaches the size only once every line has been consumed, so this means the reader asked
    // for more lines than the file holds.
    if (at_ == text_.size()) fail("the file ends here, before its end line: it is cut short");
    const std::size_t end = text_.find('\n', at_);
    // A last line without a line feed is refused too, so a file that stops in the middle of a line
    // never passes.
    if (end == std::string_view::npos) fail("the line has no line feed: the file is cut short");
    const std::string_view line = text_.substr(at_, end - at_);
    // start_ keeps the current line's start for count_fields and line_start; at_ moves past the
    // line feed.
    start_ = at_;
    at_ = end + 1;
    return line;
  }

  // The fields of the next line; fails unless there are count of them.
  template <std::size_t count>
  std::array<std::string_view, count> fields() {
    std::array<std::string_view, count> out;
    std::string_view rest = next();
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t tab = rest.find('\t');
      // Every field but the last must end in a tab, and the last must contain none, so too few and
      // too many fields both fail; with count 2, "files\t3" gives "files" and "3", while "a\tb\tc"
      // finds a tab in the last field and fails reporting 3 fields.
      if ((tab == std::string_view::npos) != (i + 1 == count)) {
        fail(fmt::format("{} fields where {} belong", count_fields(), count));
      }
      out[i] = rest.substr(0, tab);
      if (tab != std::string_view::npos) rest.remove_prefix(tab + 1);
    }
    return out;
  }

  // A line "label<TAB>number"; returns the number.
  std::int64_t labelled_number(std::string_view label) {
    const auto [found, value] = fields<2>();
    if (found != label) fail(fmt::format("'{}' expected, '{}' found", label, found));
    return number(value);
  }

  // A decimal number of no more than 18 digits.
  std::int64_t number(std::string_view text) const {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Eighteen digits stay below 10^18, inside int64, so from_chars cannot overflow here; a
    // leading minus is refused explicitly because from_chars accepts it for a signed type, and the
    // end check refuses trailing characters such as "12x".
    if (text.empty() || text.size() > 18 || error != std::errc() ||
        end != text.data() + text.size() || text[0] == '-') {
      fail(fmt::format("'{}' is no number", text));
    }
    return value;
  }

  // text with its escapes undone; a view of text itself when it has none.
  std::string_view unescape(std::string_view text, std::string& buffer) const {
    // Text without a backslash comes back as itself, uncopied; otherwise the result lives in
    // buffer and is valid only until buffer is used again.
    if (text.find('\\') == std::string_view::npos) return text;
    buffer.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\\') {
        buffer += text[i];
        continue;
      }
      // A backslash at the very end reads as '\0' and falls into the default case, failing like
      // any unknown escape.
      const char next = i + 1 < text.size() ? text[++i] : '\0';
      switch (next) {
        case '\\':
          buffer += '\\';
          break;
        case 't':
          buffer += '\t';
          break;
        case 'n':
          buffer += '\n';
          break;
        case 'r':
          buffer += '\r';
          break;
        default:
          fail("a backslash that starts no escape");
      }
    }
    return buffer;
  }

  std::size_t line() const { return line_; }
  // Where the current line starts, and where the rest of the text starts.
  std::size_t line_start() const { return start_; }
  // Used to bound the reserve in read_body and to refuse anything after the end line.
  std::string_view rest() const { return text_.substr(at_); }

 private:
  std::size_t count_fields() const {
    // at_ - 1 drops the current line's line feed; the number of tabs plus one is the number of
    // fields found.
    const std::string_view line = text_.substr(start_, at_ - 1 - start_);
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) + 1;
  }

  std::string_view text_;
  std::string_view name_;
  std::size_t at_ = 0, start_ = 0, line_ = 0;
};

// Zero-padded to 16 lower-case hex digits, the form of the model and end lines; 255 gives
// "00000000000000ff".
std::string hex(std::uint64_t value) { return fmt::format("{:016x}", value); }

// Adds b to a, failing through lines on an overflow.
void add_checked(std::int64_t& a, std::int64_t b, const line_reader& lines) {
  // The builtin stores the wrapped sum in a and returns true on overflow, so the fault is raised
  // before the value is used.
  if (__builtin_add_overflow(a, b, &a)) lines.fail("the counts overflow");
}

// The model of the partial file that lines start; reads the lines up to the model's.
std::uint64_t read_head(line_reader& lines, std::string_view text, std::string_view name) {
  if (!text.starts_with(magic) || text.substr(magic.size(), 1) != "\t") {
    throw partial_error(
        fmt::format("partial error: '{}' line 1: this is no file of partial counts of 墨岚", name));
  }
  const std::int64_t version = lines.labelled_number(magic);
  if (version != partial_version) {
    lines.fail(fmt::format("the file has version {}, this program reads version {}", version,
                           partial_version));
  }
  const auto [model_label, model_hex] = lines.fields<2>();
  std::uint64_t model_id = 0;
  // Exactly 16 characters and a parse that reaches the last of them means 16 hex digits, which
  // always fit in 64 bits.
  if (model_label != "model" || model_hex.size() != 16 ||
      std::from_chars(model_hex.data(), model_hex.data() + 16, model_id, 16).ptr !=
          model_hex.data() + 16) {
    lines.fail("'model' and 16 hex digits expected");
  }
  return model_id;
}

// Reads the rest of the partial file that lines read, after its model, adding its files and
// entries to total after those total has.
void read_body(line_reader& lines, std::string_view text, std::string_view name,
               partial_counts& total) {
  // Indices inside this file count from its own first file; adding first_file maps them to indices
  // in total, so with 2 files already in total, this file's file 0 becomes 2.
  const auto first_file = static_cast<std::uint32_t>(total.files().size());
  std::string buffer, cixing_buffer;
  const std::int64_t files_total = lines.labelled_number("files");
  std::vector<std::size_t> file_lines;
  std::vector<counted_file> files;
  for (std::int64_t f = 0; f < files_total; ++f) {
    const auto [tokens, kept, file_name] = lines.fields<3>();
    // Each field is unescaped into buffer and copied into a std::string at once, before buffer is
    // reused.
    counted_file file{std::string(lines.unescape(file_name, buffer)), lines.number(tokens),
                      lines.number(kept)};
    if (file.kept > file.tokens) lines.fail("more tokens kept than cut");
    files.push_back(std::move(file));
    file_lines.push_back(lines.line());
  }
  // The files go into total before any entry, so the indices in the entries' parts already name
  // existing files.
  for (counted_file& file : files) total.add_counted_file(std::move(file));

  const std::int64_t entry_count = lines.labelled_number("entries");
  // Every entry takes 8 bytes at least, which bounds what a damaged count can reserve.
  total.reserve(static_cast<std::size_t>(
      std::min<std::int64_t>(entry_count, static_cast<std::int64_t>(lines.rest().size() / 8))));
  // Sums each file's counts over all entries, for the comparison with that file's kept tokens
  // after the end line.
  std::vector<std::int64_t> kept_by_file(files_total);
  std::vector<file_count> parts;
  for (std::int64_t e = 0; e < entry_count; ++e) {
    const auto [word, cixing, count_text, files_text] = lines.fields<4>();
    const std::int64_t count = lines.number(count_text);
    parts.clear();
    std::int64_t sum = 0;
    for (std::string_view rest = files_text; !rest.empty();) {
      const std::size_t space = rest.find(' ');
      const std::string_view part = rest.substr(0, space);
      rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
      const std::size_t colon = part.find(':');
      if (colon == std::string_view::npos) lines.fail(fmt::format("'{}' is no FILE:COUNT", part));
      const std::int64_t file = lines.number(part.substr(0, colon));
      const std::int64_t part_count = lines.number(part.substr(colon + 1));
      if (file >= files_total) lines.fail(fmt::format("there is no file {}", file));
      // Comparing the mapped index with <= against the last one refuses both a descending order
      // and the same file named twice within one entry.
      if (!parts.empty() && first_file + file <= parts.back().file) {
        lines.fail("the files are out of order");
      }
      if (part_count == 0) lines.fail("a count of 0");
      add_checked(sum, part_count, lines);
      add_checked(kept_by_file[file], part_count, lines);
      parts.push_back({static_cast<std::uint32_t>(first_file + file), part_count});
    }
    if (parts.empty()) lines.fail("an entry in no file");
    if (sum != count) {
      lines.fail(fmt::format("the counts of the files add up to {}, not {}", sum, count));
    }
    // Word and tag are unescaped into separate buffers because both views must stay valid together
    // until add_entry has taken them.
    const tagged_word tagged{lines.unescape(word, buffer), lines.unescape(cixing, cixing_buffer)};
    // Every part lies at or after first_file, so add_entry refuses a word repeated within this
    // file, while a word counted in an earlier merged file is simply added to.
    if (!total.add_entry(tagged, count, parts)) lines.fail("the tagged word stands twice");
  }

  const auto [end_label, checksum] = lines.fields<2>();
  if (end_label != "end") lines.fail(fmt::format("'end' expected, '{}' found", end_label));
  // The checksum covers the text up to line_start, the start of the end line, which are the bytes
  // partial_text hashed before appending that line.
  if (checksum != hex(XXH3_64bits(text.data(), lines.line_start()))) {
    lines.fail("the checksum does not match: the file is damaged");
  }
  if (!lines.rest().empty()) lines.fail("more follows the end line");
  // Checked last; the message names the file's own line rather than the current line, hence the
  // direct throw instead of fail.
  for (std::size_t f = 0; f < kept_by_file.size(); ++f) {
    if (kept_by_file[f] != total.files()[first_file + f].kept) {
      throw partial_error(fmt::format(
          "partial error: '{}' line {}: the file's entries add up to {} kept tokens, not {}", name,
          file_lines[f], kept_by_file[f], total.files()[first_file + f].kept));
    }
  }
}

// The whole content of the file at path.
std::string read_whole(const std::filesystem::path& path) {
  std::error_code error;
  // The size is taken before reading: the read fails if the file shrank, and peek finds more bytes
  // if it grew, so a file changing in between is refused rather than read in part.
  const auto size = std::filesystem::file_size(path, error);
  std::ifstream in(path, std::ios::binary);
  if (error || !in) {
    throw partial_error(fmt::format("partial error: cannot read '{}': {}", path.string(),
                                    error ? error.message() : std::strerror(errno)));
  }
  std::string text(size, '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(size)) || in.peek() != EOF) {
    throw partial_error(
        fmt::format("partial error: cannot read '{}': it changed while read", path.string()));
  }
  return text;
}

}  // namespace

std::string partial_text(const partial_counts& counts) {
  std::string out;
  auto it = std::back_inserter(out);
  // The head lines in the order read_head and read_body expect; the number of files precedes the
  // file lines.
  fmt::format_to(it, "{}\t{}\nmodel\t{}\nfiles\t{}\n", magic, partial_version,
                 hex(counts.model_id()), counts.files().size());
  for (const counted_file& file : counts.files()) {
    fmt::format_to(it, "{}\t{}\t", file.tokens, file.kept);
    append_tsv_field(out, file.name);
    out += '\n';
  }
  fmt::format_to(it, "entries\t{}\n", counts.entries().size());
  for (const partial_entry& entry : counts.entries()) {
    append_tsv_field(out, entry.word.word);
    out += '\t';
    append_tsv_field(out, entry.word.cixing);
    fmt::format_to(it, "\t{}\t", entry.count);
    for (std::size_t i = 0; i < entry.files.size(); ++i) {
      if (i > 0) out += ' ';
      // Indices are written as stored, 0-based and ascending; a fresh parse maps them back with a
      // first file of 0.
      fmt::format_to(it, "{}:{}", entry.files[i].file, entry.files[i].count);
    }
    out += '\n';
  }
  // Hashes every byte written so far, everything before the end line, which is what read_body
  // recomputes.
  fmt::format_to(it, "end\t{}\n", hex(XXH3_64bits(out.data(), out.size())));
  return out;
}

// The model from the head builds fresh counts, which the body then fills starting at file index 0.
partial_counts parse_partial(std::string_view text, std::string_view name) {
  line_reader lines(text, name);
  partial_counts counts(read_head(lines, text, name));
  read_body(lines, text, name, counts);
  return counts;
}

partial_counts read_partial(const std::filesystem::path& path) {
  return parse_partial(read_whole(path), path.string());
}

partial_counts merge_partial_files(std::span<const std::filesystem::path> paths) {
  if (paths.empty()) throw partial_error("partial error: no partial counts to merge");
  // The first file fixes the model that every further file must match.
  partial_counts total = read_partial(paths[0]);
  // Each further file is read straight into the total: its entries need no index of their own.
  for (std::size_t i = 1; i < paths.size(); ++i) {
    const std::string text = read_whole(paths[i]);
    const std::string name = paths[i].string();
    line_reader lines(text, name);
    const std::uint64_t model_id = read_head(lines, text, name);
    // The model is compared before read_body, so a file of another model adds nothing; a fault in
    // any later file throws out of this function, so a partly merged total is never returned.
    if (model_id != total.model_id()) {
      throw partial_error(fmt::format(
          "partial error: '{}' was counted with the model {}, '{}' with the model {}: counts "
          "of different models do not add up (the model includes the user dictionaries: the "
          "two were counted with different user dictionaries, one with and one without, or "
          "with different model files)",
          name, hex(model_id), paths[0].string(), hex(total.model_id())));
    }
    read_body(lines, text, name, total);
  }
  return total;
}

}  // namespace molan
