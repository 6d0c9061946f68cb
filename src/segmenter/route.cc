#include "segmenter/route.h"

#include "segmenter/char_class.h"

namespace molan {
namespace {

// The code point of the three-byte UTF-8 sequence at c, if it is an ideograph of the
// model's range; 0 otherwise.
char32_t han_at(const std::uint8_t* c, std::uint32_t length) {
  if (length != 3) return 0;
  const char32_t code = (c[0] & 0x0Fu) << 12 | (c[1] & 0x3Fu) << 6 | (c[2] & 0x3Fu);
  return char_class::is_han(code) ? code : 0;
}

// How many characters' prefixes are walked through the trie at once. Each step of a walk
// waits for memory; walks from different characters do not wait for each other.
constexpr std::size_t lane_count = 8;

}  // namespace

std::span<const route_step> route_finder::find(std::string_view block,
                                               std::span<const std::uint32_t> starts) {
  const std::size_t n = starts.size() - 1;
  if (score_.size() < n + 1) {
    score_.resize(n + 1);
    steps_.resize(n + 1);
    first_.resize(n + 1);
    prefixes_from_.resize(n + 1);
  }
  walk_prefixes(block, starts);
  if (model_.user_words() != nullptr) {
    resolve_prefixes<true>();
  } else {
    resolve_prefixes<false>();
  }
  choose_route(n);
  return {steps_.data(), n};
}

route_finder::candidate route_finder::word_of(std::uint32_t node) const {
  const std::uint32_t id = model_.search_trie().word_at(node);
  if (id == double_array::no_word || model_.frequency(id) == 0) return {double_array::no_word, 0};
  return {id, model_.log_frequency(id) - model_.log_total()};
}

// Fills first_ and prefixes_from_ for every character of the block, and prefixes_ with every
// prefix of two or more characters that the trie holds. Several characters' walks advance
// together, one character each in turn, so that their memory reads overlap.
void route_finder::walk_prefixes(std::string_view block, std::span<const std::uint32_t> starts) {
  const std::size_t n = starts.size() - 1;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.data());
  const double_array& trie = model_.search_trie();
  const std::uint32_t* base = trie.base().data();
  const std::uint32_t* check = trie.check().data();
  prefixes_.clear();

  // A walk from the character start whose next character to read is end.
  struct lane {
    std::uint32_t node, start, end;
    std::uint32_t last;  // the walk's last prefix in prefixes_, or no_link
  };
  std::size_t next_start = 0;
  // Steps over the first character of the next start, and gives the rest of its walk to l;
  // false when no characters are left whose walk goes on.
  const auto start_lane = [&](lane& l) {
    while (next_start < n) {
      const auto s = static_cast<std::uint32_t>(next_start++);
      prefixes_from_[s] = no_link;
      std::uint32_t node;
      if (const char32_t han = han_at(bytes + starts[s], starts[s + 1] - starts[s])) {
        const han_entry& entry = index_.han(han);
        first_[s] = {entry.route_word, entry.score};
        node = entry.node;
      } else {
        node = double_array::root;
        for (std::uint32_t b = starts[s]; b < starts[s + 1] && node != double_array::no_node; ++b) {
          node = trie.next(node, bytes[b]);
        }
        first_[s] =
            node == double_array::no_node ? candidate{double_array::no_word, 0} : word_of(node);
      }
      if (node != double_array::no_node && s + 1 < n) {
        l = {node, s, s + 1, no_link};
        return true;
      }
    }
    return false;
  };

  lane lanes[lane_count];
  std::size_t active = 0;
  while (active < lane_count && start_lane(lanes[active])) ++active;
  while (active > 0) {
    // Every lane reads its next character without branching on what the trie holds, so that
    // the lanes' reads are in flight at the same time.
    std::uint32_t reached[lane_count];
    bool found[lane_count];
    for (std::size_t j = 0; j < active; ++j) {
      std::uint32_t node = lanes[j].node;
      bool ok = true;
      for (std::uint32_t b = starts[lanes[j].end]; b < starts[lanes[j].end + 1]; ++b) {
        const std::uint32_t child = base[node] + bytes[b] + 1;
        const bool is_child = check[child] == node;
        ok &= is_child;
        node = is_child ? child : double_array::root;
      }
      reached[j] = node;
      found[j] = ok;
    }
    // From the last lane down, so that a finished lane can take the last lane's place.
    for (std::size_t j = active; j-- > 0;) {
      lane& l = lanes[j];
      if (found[j]) {
        const auto at = static_cast<std::uint32_t>(prefixes_.size());
        prefixes_.push_back({reached[j], no_link});
        (l.last == no_link ? prefixes_from_[l.start] : prefixes_[l.last].next) = at;
        l.last = at;
        l.node = reached[j];
        if (++l.end < n) continue;
      }
      if (!start_lane(l)) l = lanes[--active];
    }
  }
}

// The word that ends at each prefix's node, read without branching on the trie's contents.
// With user words, one trie holds both: the model's with the user's words added, whose word
// ids from the model's word count on are the user's.
template <bool with_user_words>
void route_finder::resolve_prefixes() {
  const double_array& trie = model_.search_trie();
  const std::uint32_t* base = trie.base().data();
  const std::uint32_t* check = trie.check().data();
  const auto word_count = static_cast<std::uint32_t>(model_.word_count());
  const model_format::word_info* words = &model_.word(0);
  const double log_total = model_.log_total();
  prefix_words_.resize(prefixes_.size());
  for (std::size_t r = 0; r < prefixes_.size(); ++r) {
    const std::uint32_t node = prefixes_[r].node;
    const std::uint32_t end = base[node];
    const bool is_word = check[end] == node;
    const std::uint32_t id = base[end];
    if constexpr (with_user_words) {
      if (is_word && id >= word_count) {
        const user_words::word& w = model_.user_words()->at(id - word_count);
        prefix_words_[r] = {w.frequency != 0 ? id : double_array::no_word,
                            w.log_frequency - log_total};
        continue;
      }
    }
    const bool model_word = is_word && id < word_count;
    const model_format::word_info& w = words[model_word ? id : 0];
    prefix_words_[r] = {model_word && w.frequency != 0 ? id : double_array::no_word,
                        w.log_frequency - log_total};
  }
}

// From the last character backwards, so that the score of every place a word can end is
// known when the words that start at a character are tried. Of words starting at the same
// character, later ones are longer: on equal scores the longer word wins.
void route_finder::choose_route(std::size_t n) {
  score_[n] = 0;
  for (std::size_t idx = n; idx-- > 0;) {
    bool found = false;
    double best = 0;
    route_step step{};
    const auto offer = [&](const candidate& c, std::size_t end) {
      if (c.word_id == double_array::no_word) return;
      const double score = c.score + score_[end];
      if (!found || score >= best) {
        found = true;
        best = score;
        step = {static_cast<std::uint32_t>(end), c.word_id};
      }
    };
    offer(first_[idx], idx + 1);
    std::size_t end = idx + 2;
    for (std::uint32_t r = prefixes_from_[idx]; r != no_link; r = prefixes_[r].next, ++end) {
      offer(prefix_words_[r], end);
    }
    if (!found) {
      best = model_.unknown_log_frequency() + score_[idx + 1];
      step = {static_cast<std::uint32_t>(idx + 1), double_array::no_word};
    }
    score_[idx] = best;
    steps_[idx] = step;
  }
}

}  // namespace molan
