#include "workbench/counting.h"

#include <algorithm>
#include <fstream>
#include <numeric>

#include "files/text_file.h"

namespace molan::workbench {
namespace {

std::shared_ptr<const model> shared_model() {
  static const auto loaded = std::make_shared<const model>(model::load(model::default_path()));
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

// The size of source's file on disk; 0 when it cannot be told.
std::size_t size_of(const text_source& source) {
  if (!source.path) return 0;
  std::error_code error;
  const auto size = std::filesystem::file_size(*source.path, error);
  return error ? 0 : static_cast<std::size_t>(size);
}

// The bytes of work the analysis reports for a file of size bytes: reading and cutting.
std::size_t work_of(std::size_t size) { return 2 * size; }

// The analysis adds a file's work to the meter's total when it starts on it; the total of
// the whole request is there from the start, so it is taken off just before.
void about_to_add(progress_meter& meter, std::size_t size) {
  meter.set_total(meter.total() - work_of(size));
}

// Each file's counts, by entry of the analysis' counts (in order of first kept
// occurrence): the growth of the running counts while the file was added.
class per_file_counts {
 public:
  void file_added(const word_counts& counts) {
    const auto& entries = counts.entries();
    std::vector<std::int64_t>& added = files_.emplace_back(entries.size());
    running_.resize(entries.size());
    for (std::size_t e = 0; e < entries.size(); ++e) {
      added[e] = entries[e].count - running_[e];
      running_[e] = entries[e].count;
    }
  }
  // The count of entry in the file-th file added.
  std::int64_t count(std::size_t file, std::size_t entry) const {
    return entry < files_[file].size() ? files_[file][entry] : 0;
  }

 private:
  std::vector<std::vector<std::int64_t>> files_;
  std::vector<std::int64_t> running_;
};

// The table of analysis' counts, named file_names: rows stably sorted by count, largest
// first, with each file's counts when there are several.
word_table ranked_table(const frequency_analysis& analysis, const per_file_counts& per_file,
                        std::vector<std::string> file_names) {
  const auto& entries = analysis.counts().entries();
  std::vector<std::uint32_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return entries[a].count > entries[b].count;
  });
  word_table t;
  t.token_total = analysis.token_total();
  t.kept_total = analysis.kept_total();
  const std::size_t files = file_names.size();
  if (files > 1) t.file_counts.assign(files, std::vector<std::int64_t>(entries.size()));
  for (std::size_t at = 0; at < order.size(); ++at) {
    const std::uint32_t e = order[at];
    t.words.emplace_back(entries[e].word.word);
    t.tags.emplace_back(entries[e].word.cixing);
    t.counts.push_back(entries[e].count);
    t.first_seen.push_back(e);
    if (files > 1) {
      std::uint32_t documents = 0;
      for (std::size_t f = 0; f < files; ++f) {
        t.file_counts[f][at] = per_file.count(f, e);
        documents += t.file_counts[f][at] > 0;
      }
      t.document_counts.push_back(documents);
    }
  }
  t.file_names = std::move(file_names);
  return t;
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

count_outcome count_files(const count_request& request, progress_meter& meter) {
  std::vector<std::size_t> sizes;
  std::size_t total = 0;
  for (const text_source& stop : request.stop_files) total += work_of(size_of(stop));
  for (const text_source& file : request.files) {
    sizes.push_back(size_of(file));
    total += work_of(sizes.back());
  }
  meter.set_total(total);

  frequency_analysis analysis(shared_model(), {std::max(1u, request.threads)});
  for (const text_source& stop : request.stop_files) {
    about_to_add(meter, size_of(stop));
    analysis.add_stop_words(stop, &meter);
  }
  count_outcome outcome;
  outcome.failures.resize(request.files.size());
  per_file_counts per_file;
  std::vector<std::string> names;
  for (std::size_t f = 0; f < request.files.size(); ++f) {
    about_to_add(meter, sizes[f]);
    try {
      analysis.add_texts({request.files[f]}, &meter);
    } catch (const read_error& e) {
      outcome.failures[f] = e.what();
      meter.done() += work_of(sizes[f]);
      continue;
    }
    per_file.file_added(analysis.counts());
    names.push_back(request.files[f].path->string());
  }
  outcome.table = ranked_table(analysis, per_file, std::move(names));
  return outcome;
}

}  // namespace molan::workbench
