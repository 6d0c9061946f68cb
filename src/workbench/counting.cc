#include "workbench/counting.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "analysis/text_count.h"
#include "files/spreadsheet_export.h"
#include "files/text_file.h"
#include "segmenter/model.h"

namespace molan::workbench {
namespace {

// Texts are counted in pieces of about this size, so that cancel takes effect soon.
constexpr std::size_t piece_size = 1 << 20;

const molan::model& shared_model() {
  static const molan::model loaded = molan::model::load(molan::model::default_path());
  return loaded;
}

bool valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > bytes.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xc0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// The counts of one corpus, owning their words: rows in order of first kept occurrence.
class corpus_counts {
 public:
  explicit corpus_counts(std::size_t files) : files_(files) {}

  void add(std::size_t file, const word_counts& counts) {
    for (const word_count& entry : counts.entries()) {
      const auto [it, added] = index_.try_emplace(
          std::pair(std::string(entry.word.word), std::string(entry.word.cixing)), words_.size());
      if (added) {
        words_.push_back(it->first.first);
        tags_.push_back(it->first.second);
        per_file_.emplace_back(files_, 0);
      }
      per_file_[it->second][file] += entry.count;
    }
  }

  // The ranked table of the files counted (named file_names): rows stably sorted by their
  // total, largest first.
  word_table ranked(const std::vector<std::size_t>& counted, std::vector<std::string> file_names,
                    std::int64_t token_total) && {
    const std::size_t n = words_.size();
    std::vector<std::int64_t> totals(n);
    for (std::size_t r = 0; r < n; ++r) {
      for (const std::int64_t c : per_file_[r]) totals[r] += c;
    }
    std::vector<std::uint32_t> order(n);
    for (std::uint32_t r = 0; r < n; ++r) order[r] = r;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return totals[a] > totals[b]; });
    word_table t;
    t.token_total = token_total;
    const bool per_file = counted.size() > 1;
    if (per_file) t.file_counts.assign(counted.size(), std::vector<std::int64_t>(n));
    for (std::size_t at = 0; at < n; ++at) {
      const std::uint32_t r = order[at];
      t.words.push_back(std::move(words_[r]));
      t.tags.push_back(std::move(tags_[r]));
      t.counts.push_back(totals[r]);
      t.first_seen.push_back(r);
      t.kept_total += totals[r];
      if (per_file) {
        std::uint32_t documents = 0;
        for (std::size_t i = 0; i < counted.size(); ++i) {
          t.file_counts[i][at] = per_file_[r][counted[i]];
          documents += per_file_[r][counted[i]] > 0;
        }
        t.document_counts.push_back(documents);
      }
    }
    t.file_names = std::move(file_names);
    return t;
  }

 private:
  std::size_t files_;
  absl::flat_hash_map<std::pair<std::string, std::string>, std::uint32_t> index_;
  std::vector<std::string> words_, tags_;
  std::vector<std::vector<std::int64_t>> per_file_;
};

// Counts text in pieces, adding file_bytes * (share of text done) to progress as it goes.
word_counts count_in_pieces(const molan::model& m, std::string_view text, unsigned threads,
                            std::uint64_t file_bytes, count_progress& progress) {
  const std::uint64_t start = progress.bytes_done;
  std::vector<std::size_t> bounds =
      split_points(text, static_cast<unsigned>(text.size() / piece_size + 1));
  bounds.insert(bounds.begin(), 0);
  bounds.push_back(text.size());
  word_counts counts;
  for (std::size_t p = 0; p + 1 < bounds.size(); ++p) {
    if (progress.cancel) throw count_cancelled();
    counts.merge(count_text(m, text.substr(bounds[p], bounds[p + 1] - bounds[p]), threads));
    progress.bytes_done =
        start + (text.empty() ? file_bytes : file_bytes * bounds[p + 1] / text.size());
  }
  progress.bytes_done = start + file_bytes;
  return counts;
}

}  // namespace

std::vector<std::string> encoding_choices() {
  return {std::begin(encoding_labels), std::end(encoding_labels)};
}

std::string guess_encoding(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::string head(1 << 16, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (head.starts_with("\xff\xfe") || head.starts_with("\xfe\xff")) return "Unicude";
  if (head.starts_with("\xef\xbb\xbf")) return "utf-8";
  // A character cut at the end of the sample is no fault.
  for (std::size_t cut = 0; cut < 4 && cut <= head.size(); ++cut) {
    if (valid_utf8(std::string_view(head).substr(0, head.size() - cut))) return "utf-8";
    if (head.size() < (1u << 16)) break;
  }
  return "gb18030";
}

count_outcome count_files(const count_request& request, count_progress& progress) {
  const molan::model& m = shared_model();
  std::vector<std::string> stop_texts;
  stop_set stop_words;
  for (const text_source& stop : request.stop_files) {
    stop_texts.push_back(read_text_file(stop.path, stop.encoding));
  }
  for (const std::string& text : stop_texts) {
    for (const tagged_word& word : stop_words_of(m, text)) stop_words.insert(word);
  }

  std::vector<std::uint64_t> sizes;
  for (const text_source& file : request.files) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file.path, error);
    sizes.push_back(error ? 0 : size);
  }
  progress.bytes_done = 0;
  std::uint64_t total = 0;
  for (const std::uint64_t size : sizes) total += size;
  progress.bytes_total = total;

  count_outcome outcome;
  outcome.failures.resize(request.files.size());
  corpus_counts corpus(request.files.size());
  std::vector<std::size_t> counted;
  std::int64_t token_total = 0;
  for (std::size_t f = 0; f < request.files.size(); ++f) {
    const text_source& file = request.files[f];
    std::string text;
    try {
      text = read_text_file(file.path, file.encoding);
    } catch (const std::exception& e) {
      outcome.failures[f] = e.what();
      progress.bytes_done += sizes[f];
      continue;
    }
    word_counts counts = count_in_pieces(m, text, request.threads, sizes[f], progress);
    token_total += counts.kept_total();
    if (!stop_words.empty()) counts.remove(stop_words);
    corpus.add(f, counts);
    counted.push_back(f);
  }
  std::vector<std::string> names;
  for (const std::size_t f : counted) names.push_back(request.files[f].path.string());
  outcome.table = std::move(corpus).ranked(counted, std::move(names), token_total);
  return outcome;
}

std::vector<std::string> export_formats() { return {"xls"}; }

void export_table(const std::filesystem::path& path,
                  const std::vector<std::vector<export_cell>>& rows) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension != ".xls") {
    throw std::runtime_error("unknown export format: " + path.filename().string() +
                             " (the program writes .xls)");
  }
  std::vector<table_row> cells;
  cells.reserve(rows.size());
  for (const auto& row : rows) {
    table_row& out = cells.emplace_back();
    out.reserve(row.size());
    for (const export_cell& value : row) {
      std::visit([&](const auto& v) { out.emplace_back(table_cell(v)); }, value);
    }
  }
  write_to_excel(path, cells);
}

}  // namespace molan::workbench
