#include "segmenter/user_words.h"

#include <fmt/format.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "absl/container/flat_hash_map.h"
#include "segmenter/model.h"
#include "text/utf8.h"

namespace molan {
namespace {

// The hash maps' own view type, for looking std::string keys up without a copy.
absl::string_view key_view(std::string_view text) { return {text.data(), text.size()}; }

}  // namespace

// Applies entries one after another with the reference segmenter's rules (its add_word and
// suggest_freq), keeping what they add to the model's dictionary in a hash map.
class user_words_builder {
 public:
  explicit user_words_builder(const model& base) : base_(base), total_(base.total()) {
    for (std::size_t tag = 0; tag < base.tag_count(); ++tag) {
      tag_ids_.emplace(base.tag_name(static_cast<tag_id>(tag)), static_cast<tag_id>(tag));
    }
  }

  // Makes room for count more entries.
  void expect(std::size_t count) { keys_.reserve(keys_.size() + count * 4); }
  // Adds one entry of the dictionary named file. Throws user_dict_error.
  void add(const user_dict_entry& entry, const std::string& file);
  // The user's words as the route searches them.
  std::unique_ptr<const user_words> finish();

 private:
  // A text the entries made a key of the dictionary: a word, or a prefix of one with
  // frequency 0 and no tag.
  struct key {
    std::uint64_t frequency;
    bool is_word;
    tag_id tag;
  };

  std::optional<std::uint64_t> frequency_at(std::string_view text, std::uint32_t node) const;
  std::optional<std::uint64_t> frequency_of(std::string_view text) const;
  // The model trie's node that bytes lead to from node, or no_node.
  std::uint32_t walk(std::uint32_t node, std::string_view bytes) const;
  tag_id current_tag(std::string_view word) const;
  tag_id tag_named(const std::string& name, const std::string& file, std::size_t line);
  std::uint64_t suggest_frequency(std::string_view word);
  void plain_cut(std::string_view text, std::vector<std::string_view>& pieces) const;
  void plain_cut_block(std::string_view block, std::span<const std::uint32_t> starts,
                       std::vector<std::string_view>& pieces) const;

  const model& base_;
  std::uint64_t total_;
  absl::flat_hash_map<std::string, key> keys_;
  std::vector<std::string> new_tags_;
  absl::flat_hash_map<std::string, tag_id> tag_ids_;  // the model's tags and the new ones
};

namespace {

bool is_ascii_alnum(UChar32 c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A character of the runs that the reference's plain cut takes through the dictionary.
bool is_plain_block_char(UChar32 c) {
  return (c >= 0x4E00 && c <= 0x9FD5) || is_ascii_alnum(c) || c == '+' || c == '#' || c == '&' ||
         c == '.' || c == '_' || c == '%' || c == '-';
}

}  // namespace

// The frequency the dictionary holds for text, whose bytes lead the model's trie to node
// (no_node when they leave it): 0 for a prefix of a word only, none for no key at all.
std::optional<std::uint64_t> user_words_builder::frequency_at(std::string_view text,
                                                              std::uint32_t node) const {
  if (const auto it = keys_.find(key_view(text)); it != keys_.end()) return it->second.frequency;
  if (node == double_array::no_node) return std::nullopt;
  const std::uint32_t id = base_.trie().word_at(node);
  return id == double_array::no_word ? 0 : base_.word(id).frequency;
}

std::optional<std::uint64_t> user_words_builder::frequency_of(std::string_view text) const {
  return frequency_at(text, walk(double_array::root, text));
}

std::uint32_t user_words_builder::walk(std::uint32_t node, std::string_view bytes) const {
  for (std::size_t i = 0; i < bytes.size() && node != double_array::no_node; ++i) {
    node = base_.trie().next(node, static_cast<std::uint8_t>(bytes[i]));
  }
  return node;
}

tag_id user_words_builder::current_tag(std::string_view word) const {
  if (const auto it = keys_.find(key_view(word)); it != keys_.end() && it->second.is_word) {
    return it->second.tag;
  }
  return base_.tag_of(word);
}

tag_id user_words_builder::tag_named(const std::string& name, const std::string& file,
                                     std::size_t line) {
  if (const auto it = tag_ids_.find(key_view(name)); it != tag_ids_.end()) return it->second;
  const std::size_t id = base_.tag_count() + new_tags_.size();
  if (id > UINT16_MAX) {
    throw user_dict_error(
        fmt::format("user dictionary error: '{}' gives too many new tags at line {}", file, line));
  }
  new_tags_.push_back(name);
  tag_ids_.emplace(name, static_cast<tag_id>(id));
  return static_cast<tag_id>(id);
}

void user_words_builder::add(const user_dict_entry& entry, const std::string& file) {
  const std::uint64_t frequency =
      entry.frequency ? *entry.frequency : suggest_frequency(entry.word);
  if (frequency > model_format::max_total - total_) {
    throw user_dict_error(fmt::format(
        "user dictionary error: '{}' takes the total of the frequencies too high at line {}", file,
        entry.line));
  }
  const tag_id tag =
      entry.tag.empty() ? current_tag(entry.word) : tag_named(entry.tag, file, entry.line);
  keys_[entry.word] = {frequency, true, tag};
  total_ += frequency;
  std::uint32_t node = double_array::root;
  for (std::size_t i = 0; i < entry.word.size();) {
    const std::size_t start = i;
    utf8::next(entry.word, i);
    const std::string_view prefix = std::string_view(entry.word).substr(0, i);
    node = walk(node, prefix.substr(start));
    // A prefix of the model's trie is a key already; any other becomes one unless it is.
    if (node == double_array::no_node)
      keys_.try_emplace(key_view(prefix), key{0, false, base_.tag_x()});
  }
}

// The frequency that lets word be cut out whole, as the reference's suggest_freq(word)
// computes it: one more than the product of the word's pieces' shares of the total, times
// the total, and at least the word's own frequency.
std::uint64_t user_words_builder::suggest_frequency(std::string_view word) {
  const auto total = static_cast<double>(total_);
  std::vector<std::string_view> pieces;
  plain_cut(word, pieces);
  double share = 1;
  for (std::string_view piece : pieces) {
    share *= static_cast<double>(frequency_of(piece).value_or(1)) / total;
  }
  return std::max(static_cast<std::uint64_t>(share * total) + 1, frequency_of(word).value_or(1));
}

// The reference's plain cut (no HMM) of text: runs of ideographs, ASCII letters, digits and
// + # & . _ % - along the dictionary's route, letters and digits that the route leaves single
// joined; every other character a piece, CR LF one piece.
void user_words_builder::plain_cut(std::string_view text,
                                   std::vector<std::string_view>& pieces) const {
  std::vector<std::uint32_t> starts;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const UChar32 c = utf8::next(text, i);
    if (!is_plain_block_char(c)) {
      if (c == '\r' && i < text.size() && text[i] == '\n') ++i;
      pieces.push_back(text.substr(start, i - start));
      continue;
    }
    starts.assign(1, 0);
    std::size_t end = i;
    while (end < text.size()) {
      starts.push_back(static_cast<std::uint32_t>(end - start));
      std::size_t next = end;
      if (!is_plain_block_char(utf8::next(text, next))) break;
      end = next;
    }
    if (end == text.size()) starts.push_back(static_cast<std::uint32_t>(end - start));
    plain_cut_block(text.substr(start, end - start), starts, pieces);
    i = end;
  }
}

void user_words_builder::plain_cut_block(std::string_view block,
                                         std::span<const std::uint32_t> starts,
                                         std::vector<std::string_view>& pieces) const {
  const std::size_t n = starts.size() - 1;
  const auto piece = [&](std::size_t from, std::size_t to) {
    return block.substr(starts[from], starts[to] - starts[from]);
  };
  const double log_total = std::log(static_cast<double>(total_));
  std::vector<double> score(n + 1, 0);
  std::vector<std::size_t> next(n + 1, 0);
  for (std::size_t idx = n; idx-- > 0;) {
    bool found = false;
    std::uint32_t node = double_array::root;
    for (std::size_t end = idx + 1; end <= n; ++end) {
      node = walk(node, piece(end - 1, end));
      const auto frequency = frequency_at(piece(idx, end), node);
      if (!frequency) break;
      if (*frequency == 0) continue;
      const double s = std::log(static_cast<double>(*frequency)) - log_total + score[end];
      if (!found || s >= score[idx]) score[idx] = s, next[idx] = end;
      found = true;
    }
    if (!found) {
      // A character that starts no word scores as a word of frequency 1: log(1) - log_total.
      score[idx] = -log_total + score[idx + 1];
      next[idx] = idx + 1;
    }
  }
  std::size_t letters_begin = n;  // a run of single letters and digits, still open
  for (std::size_t x = 0; x < n; x = next[x]) {
    std::size_t i = starts[x];
    if (next[x] == x + 1 && is_ascii_alnum(utf8::next(block, i))) {
      if (letters_begin == n) letters_begin = x;
      continue;
    }
    if (letters_begin != n) pieces.push_back(piece(letters_begin, x));
    letters_begin = n;
    pieces.push_back(piece(x, next[x]));
  }
  if (letters_begin != n) pieces.push_back(piece(letters_begin, n));
}

std::unique_ptr<const user_words> user_words_builder::finish() {
  std::vector<std::pair<std::string_view, key>> entries;
  for (const auto& [text, k] : keys_) {
    if (k.is_word) entries.emplace_back(text, k);
  }
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> words;
  auto result = std::make_unique<user_words>();
  for (const auto& [text, k] : entries) {
    words.emplace_back(text);
    result->words_.push_back(
        {k.frequency, k.frequency > 0 ? std::log(static_cast<double>(k.frequency)) : 0, k.tag});
  }
  result->arrays_ = add_words(base_.trie(), words, static_cast<std::uint32_t>(base_.word_count()));
  result->trie_ = double_array(result->arrays_.base, result->arrays_.check);
  result->total_ = total_;
  XXH3_state_t* state = XXH3_createState();
  XXH3_64bits_reset(state);
  XXH3_64bits_update(state, &total_, sizeof total_);
  for (const auto& [text, k] : entries) {
    const std::string_view tag = k.tag < base_.tag_count()
                                     ? base_.tag_name(k.tag)
                                     : std::string_view(new_tags_[k.tag - base_.tag_count()]);
    for (std::string_view part : {text, std::string_view("\t"), tag, std::string_view("\n")}) {
      XXH3_64bits_update(state, part.data(), part.size());
    }
    XXH3_64bits_update(state, &k.frequency, sizeof k.frequency);
  }
  result->fingerprint_ = XXH3_64bits_digest(state);
  XXH3_freeState(state);
  result->new_tags_ = std::move(new_tags_);
  return result;
}

std::unique_ptr<const user_words> user_words::load(const model& base,
                                                   std::span<const std::filesystem::path> paths,
                                                   std::vector<user_dict_summary>& summaries) {
  user_words_builder builder(base);
  for (const std::filesystem::path& path : paths) {
    const std::vector<user_dict_entry> entries = read_user_dictionary(path);
    builder.expect(entries.size());
    user_dict_summary summary{path, entries.size(), {}};
    for (const user_dict_entry& entry : entries) {
      builder.add(entry, path.string());
      if (const std::string why = why_never_cut(entry.word); !why.empty()) {
        summary.warnings.push_back(
            fmt::format("user dictionary '{}' line {}: '{}' can never be cut out of a text: {}",
                        path.string(), entry.line, entry.word, why));
      }
    }
    summaries.push_back(std::move(summary));
  }
  return builder.finish();
}

}  // namespace molan
