#include "segmenter/user_words.h"

#include <fmt/format.h>
#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <optional>

#include "absl/container/flat_hash_map.h"
#include "segmenter/model.h"
#include "segmenter/runs.h"
#include "text/utf8.h"

namespace molan {
namespace {

// The hash maps' own view type, for looking std::string keys up without a copy.
absl::string_view key_view(std::string_view text) { return {text.data(), text.size()}; }

// The frequency classes of the trie with the user's words (see double_array::word_entry_at).
struct user_frequency_classes {
  std::vector<double> log_frequencies;  // by class
  std::vector<std::uint16_t> of_word;   // by user id: the word's class, or 0
  // The model's words lose their classes from this one on (see add_words).
  std::uint32_t dropped = model_format::frequency_classes;
};

// Classes for the user's words, so that the route reads their log frequencies from the small
// table of the classes, as it does for most of the model's words: a user word takes the
// model's class of the same log frequency, bit for bit, where there is one. The log frequencies
// that no class has, those of the most words first, take over the model's least used classes,
// the last ones, at most a quarter of them; the model's words of those read theirs by id.
user_frequency_classes classes_for(std::span<const double> model_classes,
                                   std::span<const double> route_log_frequencies) {
  constexpr std::size_t count = model_format::frequency_classes;
  // The classes that a copy of the model's trie keeps (see add_words) come before those given.
  static_assert(count / 4 * 3 >= double_array::kept_classes);
  user_frequency_classes classes{{model_classes.begin(), model_classes.end()},
                                 std::vector<std::uint16_t>(route_log_frequencies.size(), 0)};
  const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
  absl::flat_hash_map<std::uint64_t, std::uint16_t> class_of;  // by log frequency's bits
  for (std::size_t k = 1; k < count; ++k) class_of.emplace(bits(model_classes[k]), k);
  std::vector<bool> taken(count, false);  // classes of the model that user words take
  absl::flat_hash_map<std::uint64_t, std::size_t> unclassed;  // words by log frequency's bits
  for (const double value : route_log_frequencies) {
    if (const auto it = class_of.find(bits(value)); it != class_of.end()) {
      taken[it->second] = true;
    } else {
      ++unclassed[bits(value)];
    }
  }
  std::vector<std::pair<std::size_t, std::uint64_t>> wanted;  // words, log frequency's bits
  for (const auto& [value, words] : unclassed) wanted.emplace_back(words, value);
  std::sort(wanted.begin(), wanted.end(), std::greater<>());
  // A class that user words take keeps its log frequency, for them; the model's words of all
  // the classes from the first one given on read theirs by id, the same.
  std::size_t given = 0;
  for (std::size_t k = count - 1; k >= count / 4 * 3 && given < wanted.size(); --k) {
    if (taken[k]) continue;
    classes.log_frequencies[k] = std::bit_cast<double>(wanted[given].second);
    class_of[wanted[given].second] = static_cast<std::uint16_t>(k);
    classes.dropped = static_cast<std::uint32_t>(k);
    ++given;
  }
  for (std::size_t id = 0; id < route_log_frequencies.size(); ++id) {
    if (const auto it = class_of.find(bits(route_log_frequencies[id])); it != class_of.end()) {
      classes.of_word[id] = it->second;
    }
  }
  return classes;
}

}  // namespace

// Applies entries one after another with the reference segmenter's rules (its add_word and
// suggest_freq). The texts that the entries make keys of the dictionary (their words, and the
// prefixes of those with frequency 0) are nodes of the model's trie or of an overlay on it that
// holds the nodes the entries add, so that looking a text up is walking its key's units.
class user_words_builder {
 public:
  explicit user_words_builder(const model& base)
      : base_(base),
        trie_(base.trie()),
        alphabet_(base.alphabet()),
        first_added_node_(static_cast<std::uint32_t>(base.trie().size())),
        total_(base.total()),
        model_node_has_word_(first_added_node_, false) {
    for (std::size_t tag = 0; tag < base.tag_count(); ++tag) {
      tag_ids_.emplace(base.tag_name(static_cast<tag_id>(tag)), static_cast<tag_id>(tag));
    }
  }

  // Makes room for count more entries.
  void expect(std::size_t count) {
    words_.reserve(words_.size() + count);
    added_node_word_.reserve(added_node_word_.size() + count * 4);
    added_nodes_.reserve(added_nodes_.size() + count * 4);
  }
  // Adds one entry of the dictionary named file. Throws user_dict_error.
  void add(const user_dict_entry& entry, const std::string& file);
  // The user's words as the route searches them.
  std::unique_ptr<const user_words> finish();

 private:
  // A word an entry gave, with what the entries applied so far leave it with.
  struct entry_word {
    std::string text;
    std::uint64_t frequency;
    tag_id tag;
  };

  // The node that unit leads to from node, in the model's trie or the overlay, or no_node.
  std::uint32_t child(std::uint32_t node, std::uint32_t unit) const;
  // The index in words_ of the word at node, or no_word.
  std::uint32_t word_index(std::uint32_t node) const;
  // The node that a UTF-8 text leads to from node, or no_node.
  std::uint32_t walk(std::uint32_t node, std::string_view text) const;
  // The node that word leads to, added to the overlay where it leaves the model's trie.
  std::uint32_t add_path(std::string_view word);
  // The frequency of the key at node: 0 for a prefix of a word only, none for no node.
  std::optional<std::uint64_t> frequency_at(std::uint32_t node) const;
  std::optional<std::uint64_t> frequency_of(std::string_view text) const {
    return frequency_at(walk(double_array::root, text));
  }
  tag_id current_tag(std::string_view word, std::uint32_t node) const;
  tag_id tag_named(const std::string& name, const std::string& file, std::size_t line);
  std::uint64_t suggest_frequency(std::string_view word);
  void plain_cut(std::string_view text);
  // The model's trie with words added, texts[i] with the id first_id + i and the frequency
  // class classes.of_word[i].
  large_nodes add_words_by_key(std::span<const std::string> texts, std::uint32_t first_id,
                               const user_frequency_classes& classes) const;
  void plain_cut_block(std::string_view block);

  const model& base_;
  const double_array& trie_;
  const trie_alphabet& alphabet_;
  std::uint32_t first_added_node_;  // the overlay's nodes are numbered from here on
  std::uint64_t total_;
  // The overlay's nodes by their parent's node and the unit from it: parent << 16 | unit.
  absl::flat_hash_map<std::uint64_t, std::uint32_t> added_nodes_;
  // The entries' words, in the order they first came, and their index there by node.
  std::vector<entry_word> words_;
  absl::flat_hash_map<std::uint32_t, std::uint32_t> word_at_;  // of the model's nodes
  // Whether a node of the model's trie is in word_at_: most nodes looked up are not.
  std::vector<bool> model_node_has_word_;
  // The index of the word at each node of the overlay, or no_word.
  std::vector<std::uint32_t> added_node_word_;
  std::vector<std::string> new_tags_;
  absl::flat_hash_map<std::string, tag_id> tag_ids_;  // the model's tags and the new ones
  // Scratch space of suggest_frequency's plain cut, kept between entries.
  std::vector<std::uint64_t> piece_frequencies_;  // a piece that is no key counts as 1
  std::vector<std::uint32_t> starts_;
  std::vector<double> score_;
  std::vector<std::uint32_t> next_;
  std::vector<std::uint64_t> next_frequency_;  // of the piece from a character to its next_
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

std::uint32_t user_words_builder::child(std::uint32_t node, std::uint32_t unit) const {
  if (node < first_added_node_) {
    const std::uint32_t next = trie_.next(node, unit);
    if (next != double_array::no_node) return next;
  }
  const auto it = added_nodes_.find(std::uint64_t{node} << 16 | unit);
  return it == added_nodes_.end() ? double_array::no_node : it->second;
}

std::uint32_t user_words_builder::walk(std::uint32_t node, std::string_view text) const {
  const bool walked = alphabet_.for_each_unit(text, [&](std::uint32_t unit) {
    node = child(node, unit);
    return node != double_array::no_node;
  });
  return walked ? node : double_array::no_node;
}

// The entries' words are valid UTF-8, as read_user_dictionary checks.
std::uint32_t user_words_builder::add_path(std::string_view word) {
  std::uint32_t node = double_array::root;
  alphabet_.for_each_unit(word, [&](std::uint32_t unit) {
    const std::uint32_t next = child(node, unit);
    if (next != double_array::no_node) {
      node = next;
      return true;
    }
    const auto added = static_cast<std::uint32_t>(first_added_node_ + added_nodes_.size());
    added_nodes_.emplace(std::uint64_t{node} << 16 | unit, added);
    added_node_word_.push_back(double_array::no_word);
    node = added;
    return true;
  });
  return node;
}

std::uint32_t user_words_builder::word_index(std::uint32_t node) const {
  if (node >= first_added_node_) return added_node_word_[node - first_added_node_];
  if (!model_node_has_word_[node]) return double_array::no_word;
  const auto it = word_at_.find(node);
  return it == word_at_.end() ? double_array::no_word : it->second;
}

std::optional<std::uint64_t> user_words_builder::frequency_at(std::uint32_t node) const {
  if (node == double_array::no_node) return std::nullopt;
  if (const std::uint32_t index = word_index(node); index != double_array::no_word) {
    return words_[index].frequency;
  }
  if (node >= first_added_node_) return 0;
  const std::uint32_t id = trie_.word_at(node);
  return id == double_array::no_word ? 0 : base_.word(id).frequency;
}

tag_id user_words_builder::current_tag(std::string_view word, std::uint32_t node) const {
  if (const std::uint32_t index = word_index(node); index != double_array::no_word) {
    return words_[index].tag;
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
  const std::uint32_t node = add_path(entry.word);
  const tag_id tag =
      entry.tag.empty() ? current_tag(entry.word, node) : tag_named(entry.tag, file, entry.line);
  if (const std::uint32_t index = word_index(node); index != double_array::no_word) {
    words_[index].frequency = frequency;
    words_[index].tag = tag;
  } else {
    const auto new_index = static_cast<std::uint32_t>(words_.size());
    words_.push_back({entry.word, frequency, tag});
    if (node >= first_added_node_) {
      added_node_word_[node - first_added_node_] = new_index;
    } else {
      word_at_.emplace(node, new_index);
      model_node_has_word_[node] = true;
    }
  }
  total_ += frequency;
}

// The frequency that lets word be cut out whole, as the reference's suggest_freq(word)
// computes it: one more than the product of the word's pieces' shares of the total, times
// the total, and at least the word's own frequency.
std::uint64_t user_words_builder::suggest_frequency(std::string_view word) {
  const auto total = static_cast<double>(total_);
  piece_frequencies_.clear();
  plain_cut(word);
  double share = 1;
  for (const std::uint64_t frequency : piece_frequencies_) {
    share *= static_cast<double>(frequency) / total;
  }
  return std::max(static_cast<std::uint64_t>(share * total) + 1, frequency_of(word).value_or(1));
}

// The frequencies of the pieces of the reference's plain cut (no HMM) of text: runs of ideographs,
// ASCII letters, digits and + # & . _ % - along the dictionary's route, letters and digits that the
// route leaves single joined; every other character a piece, CR LF one piece.
void user_words_builder::plain_cut(std::string_view text) {
  split_runs(
      text, starts_, is_plain_block_char, [&](std::string_view run) { plain_cut_block(run); },
      [&](std::string_view single) {
        piece_frequencies_.push_back(frequency_of(single).value_or(1));
      });
}

// Cuts block, whose characters start at starts_, along the route of the greatest score.
void user_words_builder::plain_cut_block(std::string_view block) {
  const std::size_t n = starts_.size() - 1;
  const auto piece = [&](std::size_t from, std::size_t to) {
    return block.substr(starts_[from], starts_[to] - starts_[from]);
  };
  const double log_total = std::log(static_cast<double>(total_));
  score_.assign(n + 1, 0);
  next_.assign(n + 1, 0);
  next_frequency_.assign(n + 1, 0);
  for (std::size_t idx = n; idx-- > 0;) {
    bool found = false;
    std::uint32_t node = double_array::root;
    for (std::size_t end = idx + 1; end <= n; ++end) {
      node = walk(node, piece(end - 1, end));
      const auto frequency = frequency_at(node);
      if (end == idx + 1) next_frequency_[idx] = frequency.value_or(1);
      if (!frequency) break;
      if (*frequency == 0) continue;
      const double s = std::log(static_cast<double>(*frequency)) - log_total + score_[end];
      if (!found || s >= score_[idx]) {
        score_[idx] = s;
        next_[idx] = static_cast<std::uint32_t>(end);
        next_frequency_[idx] = *frequency;
      }
      found = true;
    }
    if (!found) {
      // A character that starts no word scores as a word of frequency 1: log(1) - log_total.
      score_[idx] = -log_total + score_[idx + 1];
      next_[idx] = static_cast<std::uint32_t>(idx + 1);
    }
  }
  // A run of single letters and digits joins into one piece; a run of one is the route's piece.
  const auto add_letters = [&](std::size_t from, std::size_t to) {
    piece_frequencies_.push_back(to == from + 1 ? next_frequency_[from]
                                                : frequency_of(piece(from, to)).value_or(1));
  };
  std::size_t letters_begin = n;  // a run of single letters and digits, still open
  for (std::size_t x = 0; x < n; x = next_[x]) {
    std::size_t i = starts_[x];
    if (next_[x] == x + 1 && is_ascii_alnum(utf8::next(block, i))) {
      if (letters_begin == n) letters_begin = x;
      continue;
    }
    if (letters_begin != n) add_letters(letters_begin, x);
    letters_begin = n;
    piece_frequencies_.push_back(next_frequency_[x]);
  }
  if (letters_begin != n) add_letters(letters_begin, n);
}

large_nodes user_words_builder::add_words_by_key(std::span<const std::string> texts,
                                                 std::uint32_t first_id,
                                                 const user_frequency_classes& classes) const {
  // The keys in order, told apart by their first few units where those differ: each unit
  // plus one (0 past the end) in bits bits.
  constexpr int bits = std::bit_width(trie_alphabet::unit_count);
  constexpr int leading_units = 64 / bits;
  std::vector<trie_key> keys(texts.size());
  std::vector<std::pair<std::uint64_t, std::uint32_t>> order;
  order.reserve(texts.size());
  for (std::uint32_t i = 0; i < texts.size(); ++i) {
    keys[i] = *alphabet_.key_of(texts[i]);
    std::uint64_t leading = 0;
    for (std::size_t u = 0; u < leading_units; ++u) {
      leading = leading << bits | (u < keys[i].size() ? keys[i][u] + 1u : 0u);
    }
    order.emplace_back(leading, i);
  }
  std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : keys[a.second] < keys[b.second];
  });
  std::vector<trie_key> sorted_keys;
  std::vector<std::uint32_t> ids;
  std::vector<std::uint16_t> word_classes;
  sorted_keys.reserve(keys.size());
  ids.reserve(keys.size());
  word_classes.reserve(keys.size());
  for (const auto& [leading, i] : order) {
    sorted_keys.push_back(std::move(keys[i]));
    ids.push_back(first_id + i);
    word_classes.push_back(classes.of_word[i]);
  }
  return add_words(base_.trie(), base_.trie_child_counts(), sorted_keys, ids, word_classes,
                   classes.dropped);
}

std::unique_ptr<const user_words> user_words_builder::finish() {
  // The words in byte order, told apart by their first eight bytes where those differ.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> order;
  order.reserve(words_.size());
  for (std::uint32_t i = 0; i < words_.size(); ++i) {
    std::uint64_t leading = 0;
    for (std::size_t b = 0; b < 8; ++b) {
      const auto byte =
          b < words_[i].text.size() ? static_cast<std::uint8_t>(words_[i].text[b]) : 0;
      leading = leading << 8 | byte;
    }
    order.emplace_back(leading, i);
  }
  std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : words_[a.second].text < words_[b.second].text;
  });
  std::vector<std::string> texts;
  texts.reserve(words_.size());
  auto result = std::make_unique<user_words>();
  result->words_.reserve(words_.size());
  for (const auto& [leading, i] : order) {
    entry_word& w = words_[i];
    result->words_.push_back(
        {w.frequency, w.frequency > 0 ? std::log(static_cast<double>(w.frequency)) : 0, w.tag});
    texts.push_back(std::move(w.text));
  }
  const std::span<const double> model_log_frequencies = base_.route_log_frequencies();
  auto& log_frequencies = result->route_log_frequencies_;
  log_frequencies.resize(model_log_frequencies.size() + result->words_.size());
  std::copy(model_log_frequencies.begin(), model_log_frequencies.end(), log_frequencies.begin());
  const std::span<double> user_log_frequencies =
      std::span(log_frequencies).subspan(model_log_frequencies.size());
  result->tags_.reserve(result->words_.size());
  for (std::size_t i = 0; i < result->words_.size(); ++i) {
    const user_words::word& w = result->words_[i];
    user_log_frequencies[i] = w.frequency > 0 ? w.log_frequency : user_words::cannot_cut;
    result->tags_.push_back(w.tag);
  }
  user_frequency_classes classes = classes_for(base_.class_log_frequencies(), user_log_frequencies);
  result->nodes_ = add_words_by_key(texts, static_cast<std::uint32_t>(base_.word_count()), classes);
  const std::size_t word_count = base_.word_count() + result->words_.size();
  result->trie_ = double_array(result->nodes_, word_count);
  result->class_log_frequencies_ = std::move(classes.log_frequencies);
  result->total_ = total_;
  // The fingerprint hashes the total, then each word's text, a tab, its tag, a line feed and
  // its frequency, all in one run of bytes.
  std::string hashed;
  const auto append_bytes = [&](const auto& number) {
    hashed.append(reinterpret_cast<const char*>(&number), sizeof number);
  };
  append_bytes(total_);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const tag_id tag = result->words_[i].tag;
    hashed += texts[i];
    hashed += '\t';
    hashed += tag < base_.tag_count() ? base_.tag_name(tag)
                                      : std::string_view(new_tags_[tag - base_.tag_count()]);
    hashed += '\n';
    append_bytes(result->words_[i].frequency);
  }
  result->fingerprint_ = XXH3_64bits(hashed.data(), hashed.size());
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
    user_dict_summary summary{path, entries.size(), {}, {}};
    for (const user_dict_entry& entry : entries) {
      builder.add(entry, path.string());
      if (const std::string why = why_never_cut(entry.word); !why.empty()) {
        summary.warnings.push_back(
            fmt::format("user dictionary '{}' line {}: '{}' can never be cut out of a text: {}",
                        path.string(), entry.line, entry.word, why));
        summary.never_cut.push_back({entry.line, entry.word});
      }
    }
    summaries.push_back(std::move(summary));
  }
  return builder.finish();
}

}  // namespace molan
