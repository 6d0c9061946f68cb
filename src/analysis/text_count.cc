#include "analysis/text_count.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "analysis/word_store.h"

namespace molan {
namespace {

// Whether a new cut starts right after the byte at: after a line feed, whatever precedes
// it, no word, number or CR LF runs on.
bool starts_anew_after(std::string_view text, std::size_t at) { return text[at] == '\n'; }

// Gives zeroed memory from calloc and leaves new elements as they are, so that a large table
// of zeros costs no writes: the system's fresh pages are zero, and only those touched are
// ever mapped.
template <typename T>
struct zeroed_allocator {
  using value_type = T;
  zeroed_allocator() = default;
  template <typename U>
  zeroed_allocator(const zeroed_allocator<U>&) {}

  T* allocate(std::size_t n) {
    if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
  template <typename U>
  void construct(U*) {}
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const zeroed_allocator&, const zeroed_allocator&) { return true; }
};

// An entry's number plus one in the tables of token_counts, or no_entry.
constexpr std::uint32_t no_entry = 0;

// Entry numbers by key, each with a count of the key's tokens, in slots found by linear
// probing from the key's hash and kept at most three quarters full, so that counting a
// token mostly reads and writes one cache line, and a table is not much larger than its
// keys. Key is zero-initialisable and comparable with ==; Hash gives 64 bits whose top
// ones are well mixed.
template <typename Key, typename Hash>
class entry_table {
 public:
  // A free slot has no_entry; its key and count are then meaningless. The count is of the
  // key's tokens, modulo 2^32.
  struct slot {
    Key key;
    std::uint32_t entry;
    std::uint32_t count;
  };

  // Room for about keys keys before the table grows.
  explicit entry_table(std::size_t keys = 0) { resize(std::max<std::size_t>(keys * 4 / 3, 16)); }

  // The slot of key, or null.
  slot* find(const Key& key) {
    const std::size_t at = position(key);
    return at != none ? &slots_[at] : nullptr;
  }
  // The entry of key, or no_entry.
  std::uint32_t entry_of(const Key& key) const {
    const std::size_t at = position(key);
    return at != none ? slots_[at].entry : no_entry;
  }

  // Adds key, which the table lacks, with entry (not no_entry) and no tokens; gives its slot.
  slot& insert(const Key& key, std::uint32_t entry) {
    if (4 * (size_ + 1) > 3 * slots_.size()) grow();
    ++size_;
    return place({key, entry, 0});
  }

  // Hands the entry and count of each key to add.
  template <typename Add>
  void for_each(Add add) const {
    for (const slot& s : slots_) {
      if (s.entry != no_entry) add(s.entry, s.count);
    }
  }

 private:
  static constexpr std::size_t none = SIZE_MAX;

  // The index of the slot of key, or none.
  std::size_t position(const Key& key) const {
    for (std::size_t at = home(key);; at = (at + 1) & mask_) {
      if (slots_[at].entry == no_entry) return none;
      if (slots_[at].key == key) return at;
    }
  }
  std::size_t home(const Key& key) const { return static_cast<std::size_t>(Hash{}(key) >> shift_); }
  slot& place(const slot& s) {
    std::size_t at = home(s.key);
    while (slots_[at].entry != no_entry) at = (at + 1) & mask_;
    return slots_[at] = s;
  }
  // Makes the table at least slots slots, a power of two, and empty.
  void resize(std::size_t slots) {
    const std::size_t size = std::bit_ceil(slots);
    slots_ = {};
    slots_.resize(size);
    mask_ = size - 1;
    shift_ = 64 - std::countr_zero(size);
  }
  void grow() {
    std::vector<slot, zeroed_allocator<slot>> old = std::move(slots_);
    resize(2 * old.size());
    for (const slot& s : old) {
      if (s.entry != no_entry) place(s);
    }
  }

  std::vector<slot, zeroed_allocator<slot>> slots_;
  std::size_t mask_ = 0;
  int shift_ = 64;
  std::size_t size_ = 0;
};

// The counts of one thread's tokens of one text, in order of first occurrence, one entry
// for each word and tag. A word cut as a dictionary word is found by its id, a single
// character by its code point and tag, both in one table of numbers; others are keyed by
// their bytes and tag, packed into 16 bytes for short words (nearly all), so that finding
// a token reads no text. A word that comes both with its id and without it has one entry,
// found both ways.
class token_counts {
 public:
  // Counts of the tokens of text cut with m, with room for about the distinct words of
  // bytes, so that the counts of small texts do not grow step by step; a large text grows
  // as it needs. With store, each word enters as the store's copy, so that the counts
  // outlive the text.
  token_counts(const model& m, std::size_t text, std::size_t bytes, word_store* store = nullptr)
      : model_(&m),
        text_(text),
        store_(store),
        by_code_(room_for(bytes) / 2),
        by_short_(room_for(bytes) / 4) {
    counts_.reserve(room_for(bytes));
  }

  void add(const token& t) {
    if (const std::uint32_t key = code_key(t); key != no_key) {
      if (auto* slot = by_code_.find(key)) {
        count(*slot);
      } else {
        add_new_code(key, t);
      }
      return;
    }
    add_by_bytes(t);
  }

  // The words of the entries from begin on.
  std::vector<tagged_word> words_from(std::size_t begin) const {
    std::vector<tagged_word> words;
    words.reserve(size() - begin);
    for (std::size_t e = begin; e < size(); ++e) words.push_back(entry(e).word);
    return words;
  }

  // Adds the count of each entry to the entry of counts that placed gives for it; after
  // finish, as are the two below.
  void add_counts(word_counts& counts, std::span<const std::uint32_t> placed) const {
    for (std::size_t e = 0; e < size(); ++e) counts.add_to_entry(placed[e], entry(e).count);
  }

  // Adds the counts kept in the tables to the entries, which until then lack them, and frees
  // the tables: these counts take no further tokens, and the next text's tables take their
  // place in memory.
  void finish() {
    const auto add = [&](std::uint32_t entry, std::uint32_t n) {
      counts_.add_to_entry(entry - 1, n);
    };
    by_code_.for_each(add);
    by_short_.for_each(add);
    by_code_ = decltype(by_code_)();
    by_short_ = decltype(by_short_)();
    by_long_ = {};
  }

  // The text whose tokens these are.
  std::size_t text() const { return text_; }

  std::size_t size() const { return counts_.size(); }

  // Adds the entries [begin, end) to counts, in order.
  void add_to(word_counts& counts, std::size_t begin, std::size_t end) const {
    for (std::size_t e = begin; e < end; ++e) counts.add(entry(e).word, entry(e).count);
  }

  // The counts, as the count of the text when one thread counted all of it; takes no
  // further tokens.
  word_counts take() { return std::move(counts_); }

 private:
  // The entries to make room for in the counts of a text of bytes: a small text has a new
  // word in about every 12 bytes, a large one far fewer. Room in the entries costs nothing
  // until it is written; the slots of the tables are spread over all their room, so they
  // get less.
  static std::size_t room_for(std::size_t bytes) {
    return std::min<std::size_t>(bytes / 12, 1 << 15);
  }

  // The entry numbered e.
  const word_count& entry(std::size_t e) const { return counts_.entries()[e]; }

  // The keys of by_code_: a word id below char_bit, or char_bit, a tag below 2^10 at bit 21
  // and a code point.
  static constexpr std::uint32_t char_bit = std::uint32_t{1} << 31;
  static constexpr std::uint32_t no_key = UINT32_MAX;
  static constexpr std::uint32_t no_char = UINT32_MAX;

  // The key of t in by_code_, or no_key for a token with neither an id nor a single
  // character, or one whose id or tag does not fit.
  static std::uint32_t code_key(const token& t) {
    if (t.word_id != double_array::no_word) return t.word_id < char_bit ? t.word_id : no_key;
    const std::uint32_t c = single_char(t.word);
    if (c == no_char || t.tag >= 1 << 10) return no_key;
    return char_bit | static_cast<std::uint32_t>(t.tag) << 21 | c;
  }

  // Counts one more token in slot; a count that passes 32 bits goes to the entry.
  template <typename Slot>
  void count(Slot& slot) {
    if (++slot.count == 0) counts_.add_to_entry(slot.entry - 1, std::int64_t{1} << 32);
  }

  // Counts t, whose key in by_code_ is key and not there yet. Apart from add, whose common
  // case then needs fewer registers.
  [[gnu::noinline]] void add_new_code(std::uint32_t key, const token& t) {
    count(by_code_.insert(key, entry_for(t)));
  }

  // Counts t by its bytes.
  [[gnu::noinline]] void add_by_bytes(const token& t) {
    if (short_key::fits(t)) {
      const short_key key(t);
      auto* slot = by_short_.find(key);
      if (!slot) slot = &by_short_.insert(key, entry_for(t));
      count(*slot);
      return;
    }
    std::uint32_t entry;
    if (const auto found = by_long_.find(std::pair(t.word, t.tag)); found != by_long_.end()) {
      entry = found->second;
    } else {
      entry = entry_for(t);
      by_long_.emplace(std::pair(this->entry(entry - 1).word.word, t.tag), entry);
    }
    counts_.add_to_entry(entry - 1, 1);
  }

  // The entry for t, which has none under its key: the entry of t's word and tag found the
  // other way (by bytes for a word with its id, by id for one without), or a new entry.
  std::uint32_t entry_for(const token& t) {
    if (const std::uint32_t same = found_the_other_way(t); same != no_entry) return same;
    counts_.add_new({kept(t.word), model_->tag_name(t.tag)}, 0);
    return static_cast<std::uint32_t>(size());
  }
  std::uint32_t found_the_other_way(const token& t) const {
    if (t.word_id != double_array::no_word) {
      if (short_key::fits(t)) return by_short_.entry_of(short_key(t));
      const auto found = by_long_.find(std::pair(t.word, t.tag));
      return found != by_long_.end() ? found->second : no_entry;
    }
    // Ids are of words of several characters.
    if (single_char(t.word) != no_char) return no_entry;
    const std::uint32_t id = model_->find_word(t.word);
    if (id == double_array::no_word || id >= char_bit) return no_entry;
    const std::uint32_t found = by_code_.entry_of(id);
    return found != no_entry && entry(found - 1).word.cixing == model_->tag_name(t.tag) ? found
                                                                                        : no_entry;
  }

  // The view of word that an entry keeps: the store's copy, or word itself.
  std::string_view kept(std::string_view word) { return store_ ? store_->keep(word) : word; }

  // The code point of word when it is one valid character below U+10000, else no_char.
  static std::uint32_t single_char(std::string_view word) {
    const auto byte = [&](std::size_t i) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(word[i]));
    };
    const auto trail = [&](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
    switch (word.size()) {
      case 1:
        return byte(0) < 0x80 ? byte(0) : no_char;
      case 2:
        return byte(0) >= 0xC2 && byte(0) < 0xE0 && trail(1)
                   ? (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F)
                   : no_char;
      case 3: {
        if ((byte(0) & 0xF0) != 0xE0 || !trail(1) || !trail(2)) return no_char;
        const std::uint32_t c = (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        return c >= 0x800 && (c < 0xD800 || c > 0xDFFF) ? c : no_char;
      }
      default:
        return no_char;
    }
  }

  // A word of up to 14 bytes, its length and a tag below 2^8: the word's bytes in order, from the
  // lowest byte of the first number up, then its length and its tag in the top two bytes
  // of the second. Built and compared without calls, which cost more than the rest.
  struct short_key {
    std::uint64_t low, high;

    // Whether t's word and tag fit in a key.
    static bool fits(const token& t) { return t.word.size() <= 14 && t.tag < 1 << 8; }

    explicit short_key(const token& t) {
      const char* bytes = t.word.data();
      const std::size_t size = t.word.size();
      low = size <= 8 ? load(bytes, size) : load(bytes, 8);
      high = (size <= 8 ? 0 : load(bytes + 8, size - 8)) | static_cast<std::uint64_t>(size) << 48 |
             static_cast<std::uint64_t>(t.tag) << 56;
    }
    friend bool operator==(const short_key& a, const short_key& b) {
      return ((a.low ^ b.low) | (a.high ^ b.high)) == 0;
    }

   private:
    // The size (at most 8) bytes at bytes as a number, byte i in bits 8i up; no byte past
    // them is read. Loads that overlap put the same byte in the same place.
    static std::uint64_t load(const char* bytes, std::size_t size) {
      if (size >= 4) {
        return static_cast<std::uint64_t>(load32(bytes)) |
               static_cast<std::uint64_t>(load32(bytes + size - 4)) << (8 * (size - 4));
      }
      if (size == 0) return 0;
      return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[0])) |
             static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[size / 2]))
                 << (8 * (size / 2)) |
             static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[size - 1]))
                 << (8 * (size - 1));
    }
    static std::uint32_t load32(const char* bytes) {
      const auto byte = [&](int i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
      };
      return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    }
  };

  // Multiplicative hashes: the top bits of a product with an odd constant mix all the
  // bits of the number.
  struct code_hash {
    std::uint64_t operator()(std::uint32_t key) const { return key * 0x9E3779B97F4A7C15; }
  };
  struct short_hash {
    std::uint64_t operator()(const short_key& k) const {
      std::uint64_t h = k.low * 0x9E3779B97F4A7C15 + k.high;
      h ^= h >> 29;
      return h * 0xBF58476D1CE4E5B9;
    }
  };

  const model* model_;
  std::size_t text_;
  word_store* store_;
  // The entries: each word as it first came, and its count.
  word_counts counts_;
  entry_table<std::uint32_t, code_hash> by_code_;
  entry_table<short_key, short_hash> by_short_;
  absl::flat_hash_map<std::pair<std::string_view, tag_id>, std::uint32_t> by_long_;
};

}  // namespace

std::vector<std::size_t> piece_bounds(std::string_view text, std::size_t piece_size) {
  constexpr std::size_t max_pieces = 64;
  std::vector<std::size_t> bounds =
      split_points(text, static_cast<unsigned>(std::min(
                             max_pieces, text.size() / std::max<std::size_t>(piece_size, 1))));
  bounds.insert(bounds.begin(), 0);
  bounds.push_back(text.size());
  return bounds;
}

std::vector<std::size_t> split_points(std::string_view text, unsigned parts) {
  std::vector<std::size_t> points;
  std::size_t previous = 0;
  for (unsigned part = 1; part < parts; ++part) {
    std::size_t at = std::max(previous, text.size() / parts * part);
    while (at < text.size() && !starts_anew_after(text, at)) ++at;
    if (at + 1 >= text.size()) break;
    points.push_back(at + 1);
    previous = at + 1;
  }
  return points;
}

std::vector<word_counts> count_texts(const model& m, std::span<const std::string_view> texts,
                                     unsigned threads, const text_piece_done& on_piece,
                                     std::size_t piece_size) {
  // Every piece of every text, in order.
  struct piece {
    std::size_t text;
    std::string_view bytes;
    // The entries this piece added to its thread's map of its text: the thread, the map
    // and the range of entries.
    std::size_t thread = 0, map = 0, begin = 0, end = 0;
  };
  std::vector<piece> pieces;
  // The first piece of each text, and one past the last.
  std::vector<std::size_t> first_piece(texts.size() + 1);
  for (std::size_t t = 0; t < texts.size(); ++t) {
    first_piece[t] = pieces.size();
    const std::vector<std::size_t> bounds = piece_bounds(texts[t], piece_size);
    for (std::size_t p = 0; p + 1 < bounds.size(); ++p) {
      pieces.push_back({t, texts[t].substr(bounds[p], bounds[p + 1] - bounds[p])});
    }
  }
  first_piece[texts.size()] = pieces.size();
  const std::size_t workers =
      std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(pieces.size(), 1));
  std::size_t bytes = 0;
  for (const std::string_view text : texts) bytes += text.size();

  // Each thread counts the pieces it takes into a map of its own for each text it meets, and
  // notes which of its entries each piece added. The pieces are taken in order, so a map's
  // entries are in order of their first occurrence in the text among its thread's pieces.
  std::vector<std::vector<token_counts>> maps(workers);
  std::atomic<std::size_t> next_piece = 0;
  std::exception_ptr failure;
  std::mutex failure_lock;
  const auto fail = [&](std::atomic<std::size_t>& next, std::size_t end) {
    // The other threads take no further work.
    next = end;
    const std::lock_guard lock(failure_lock);
    if (!failure) failure = std::current_exception();
  };
  const auto count = [&](std::size_t thread) {
    try {
      // The cutter is made after the first counts, which outlive it: its scratch then lies
      // above them in memory, and is given back whole when it goes.
      std::optional<segmenter> cutter;
      std::vector<token_counts>& mine = maps[thread];
      for (std::size_t p; (p = next_piece++) < pieces.size();) {
        piece& this_piece = pieces[p];
        if (mine.empty() || mine.back().text() != this_piece.text) {
          if (!mine.empty()) mine.back().finish();
          mine.emplace_back(m, this_piece.text, texts[this_piece.text].size() / workers);
        }
        if (!cutter) cutter.emplace(m, bytes / workers);
        token_counts& into = mine.back();
        const std::size_t begin = into.size();
        cutter->cut(this_piece.bytes, [&](const token& t) { into.add(t); });
        this_piece.thread = thread;
        this_piece.map = mine.size() - 1;
        this_piece.begin = begin;
        this_piece.end = into.size();
        if (on_piece) on_piece(this_piece.text, this_piece.bytes.size());
      }
      if (!mine.empty()) mine.back().finish();
    } catch (...) {
      fail(next_piece, pieces.size());
    }
  };

  // A word's first occurrence in a text is in the first piece that added it to a map of the
  // text: going through the text's pieces in order, each adds its new words, with all their
  // thread's counts. A text whose pieces one thread counted is that thread's map, whose
  // words differ. Texts are merged on the threads, each on its own; a text's maps are
  // dropped once it is merged.
  std::vector<word_counts> per_text(texts.size());
  std::atomic<std::size_t> next_text = 0;
  const auto merge = [&] {
    try {
      for (std::size_t t; (t = next_text++) < texts.size();) {
        const piece& first = pieces[first_piece[t]];
        const bool one_map =
            std::all_of(pieces.begin() + static_cast<std::ptrdiff_t>(first_piece[t]),
                        pieces.begin() + static_cast<std::ptrdiff_t>(first_piece[t + 1]),
                        [&](const piece& p) { return p.thread == first.thread; });
        if (one_map) {
          per_text[t] = maps[first.thread][first.map].take();
        } else {
          std::size_t most = 0;
          for (std::size_t p = first_piece[t]; p < first_piece[t + 1]; ++p) {
            most += pieces[p].end - pieces[p].begin;
          }
          per_text[t].reserve(most);
          for (std::size_t p = first_piece[t]; p < first_piece[t + 1]; ++p) {
            maps[pieces[p].thread][pieces[p].map].add_to(per_text[t], pieces[p].begin,
                                                         pieces[p].end);
          }
        }
        for (std::size_t p = first_piece[t]; p < first_piece[t + 1]; ++p) {
          token_counts& done = maps[pieces[p].thread][pieces[p].map];
          done = token_counts(m, t, 0);
        }
      }
    } catch (...) {
      fail(next_text, texts.size());
    }
  };

  const auto run = [&](std::size_t parts, const auto& work) {
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < parts; ++t) helpers.emplace_back(work, t);
    work(0);
  };
  run(workers, count);
  if (failure) std::rethrow_exception(failure);
  run(std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(texts.size(), 1)),
      [&](std::size_t) { merge(); });
  if (failure) std::rethrow_exception(failure);
  return per_text;
}

word_counts count_text(const model& m, std::string_view text, unsigned threads,
                       const piece_done& on_piece, std::size_t piece_size) {
  const std::string_view texts[] = {text};
  return std::move(count_texts(
      m, texts, threads,
      on_piece ? [&](std::size_t, std::size_t bytes) { on_piece(bytes); } : text_piece_done(),
      piece_size)[0]);
}

// Each thread's segmenter and counts, kept from block to block; the counts' words are
// copies in the thread's store. With more than one thread, the counter's own threads take
// the pieces of all the blocks in order, so that none waits at the end of a block while
// another cuts its last piece, nor while the next block is read. The order of first
// occurrence is found as the pieces are counted, by whichever thread is free; the counts
// are added once, at the end.
struct block_counter::state {
  struct thread_state {
    std::optional<segmenter> cutter;
    word_store words;
    std::optional<token_counts> counts;
    // The entry in into of each of the thread's entries that has been placed.
    std::vector<std::uint32_t> placed;
  };
  // A block held until its pieces are cut, and what to call after each of them.
  struct held_block {
    std::string text;
    piece_done on_piece;
    std::size_t uncut = 0;  // its pieces not yet cut and reported; guarded by lock
  };
  // A piece of a block as it was counted: its bytes and block, the thread, the range of
  // entries it added to the thread's counts and their words, and whether it is counted.
  struct piece {
    std::string_view bytes;
    held_block* block = nullptr;
    std::size_t thread = 0, begin = 0;
    std::vector<tagged_word> new_words;
    bool counted = false;  // guarded by lock
  };

  state(const model& m, unsigned threads, word_counts& into, word_keeper keep,
        std::size_t piece_size)
      : m(m),
        piece_size(piece_size),
        threads(std::max(1u, threads)),
        into(into),
        keep(std::move(keep)) {}
  // The pieces handed out are still cut, so that their progress is all reported, unless a
  // thread fails.
  ~state() {
    {
      const std::lock_guard guard(lock);
      finishing = true;
      changed.notify_all();
    }
    workers.clear();
  }

  // Holds block, whose text it takes by swapping it with an empty string, and hands its
  // pieces to the threads.
  void hold(std::string& block, const piece_done& on_piece) {
    held_block* held;
    {
      const std::lock_guard guard(lock);
      held = &blocks.emplace_back();
    }
    held->text.swap(block);
    held->on_piece = on_piece;
    // Pieces of piece_size, however many: a piece is no map of its own here, and small
    // pieces leave little work to one thread while the others wait at the end.
    const std::string_view text = held->text;
    std::vector<std::size_t> bounds =
        split_points(text, static_cast<unsigned>(std::min<std::size_t>(
                               UINT_MAX, text.size() / std::max<std::size_t>(piece_size, 1))));
    bounds.insert(bounds.begin(), 0);
    bounds.push_back(text.size());
    const std::lock_guard guard(lock);
    for (std::size_t p = 0; p + 1 < bounds.size(); ++p) {
      piece& added = pieces.emplace_back();
      added.bytes = text.substr(bounds[p], bounds[p + 1] - bounds[p]);
      added.block = held;
    }
    held->uncut = bounds.size() - 1;
    changed.notify_all();
  }

  // Takes the next piece and counts it on thread; false when none is left to take.
  bool count_next(std::size_t thread) {
    piece* p;
    {
      const std::lock_guard guard(lock);
      if (stopping || next_piece == pieces.size()) return false;
      p = &pieces[next_piece++];
    }
    thread_state& mine = threads[thread];
    if (!mine.cutter) {
      mine.cutter.emplace(m);
      mine.counts.emplace(m, 0, p->block->text.size() / threads.size(), &mine.words);
    }
    p->thread = thread;
    p->begin = mine.counts->size();
    mine.cutter->cut(p->bytes, [&](const token& t) { mine.counts->add(t); });
    p->new_words = mine.counts->words_from(p->begin);
    {
      const std::lock_guard guard(lock);
      p->counted = true;
    }
    place_counted();
    if (p->block->on_piece) p->block->on_piece(p->bytes.size());
    const std::lock_guard guard(lock);
    if (--p->block->uncut == 0) changed.notify_all();
    return true;
  }

  // Counts pieces on thread as they come, until the counter finishes or stops.
  void work(std::size_t thread) {
    try {
      for (;;) {
        {
          std::unique_lock guard(lock);
          changed.wait(guard, [&] { return stopping || finishing || next_piece < pieces.size(); });
          if (stopping || next_piece == pieces.size()) return;
        }
        count_next(thread);
      }
    } catch (...) {
      const std::lock_guard guard(lock);
      if (!failure) failure = std::current_exception();
      stopping = true;
      changed.notify_all();
    }
  }

  // Places the new words of the counted pieces that follow those placed, in order, unless
  // another thread is placing them.
  void place_counted() {
    const std::unique_lock placing_guard(placing, std::try_to_lock);
    if (placing_guard.owns_lock()) place_while_counted();
  }
  void place_while_counted() {
    for (;; ++first_unplaced) {
      piece* p;
      {
        const std::lock_guard guard(lock);
        if (first_unplaced == pieces.size() || !pieces[first_unplaced].counted) return;
        p = &pieces[first_unplaced];
      }
      // A word's first occurrence is in the first piece that added it to its thread's
      // counts, so placing the pieces' new words in order puts them in order.
      std::vector<std::uint32_t>& placed = threads[p->thread].placed;
      placed.resize(p->begin + p->new_words.size());
      for (std::size_t w = 0; w < p->new_words.size(); ++w) {
        placed[p->begin + w] = static_cast<std::uint32_t>(into.entry_of(p->new_words[w], keep));
      }
      p->new_words = {};
    }
  }

  const model& m;
  std::size_t piece_size;
  // Never resized, since a thread's counts hold its store.
  std::vector<thread_state> threads;
  word_counts& into;
  word_keeper keep;
  bool failed = false;  // whether a call failed; only the caller's thread uses it

  std::mutex lock;
  std::condition_variable changed;  // pieces came, a block was cut, or the count ends
  // The blocks whose text a piece may still view, oldest first; a block goes once every
  // block before it has gone and its pieces are cut.
  std::deque<held_block> blocks;
  // Every piece of every block, in the text's order, and the next one to take.
  std::deque<piece> pieces;
  std::size_t next_piece = 0;
  bool finishing = false, stopping = false;
  std::exception_ptr failure;  // of a counter's thread, which stops the others

  std::mutex placing;
  std::size_t first_unplaced = 0;  // guarded by placing while blocks are counted

  // The counter's own threads, with more than one thread; last, so that they end first.
  std::vector<std::jthread> workers;
};

block_counter::block_counter(const model& m, unsigned threads, word_counts& into, word_keeper keep,
                             std::size_t piece_size)
    : state_(std::make_unique<state>(m, threads, into, std::move(keep), piece_size)) {}

block_counter::block_counter(block_counter&&) noexcept = default;
block_counter::~block_counter() = default;

void block_counter::add(std::string& block, const piece_done& on_piece) {
  state& s = *state_;
  if (s.failed) throw std::logic_error("block_counter: a block failed before");
  s.failed = true;
  s.hold(block, on_piece);
  if (s.threads.size() == 1) {
    while (s.count_next(0)) {
    }
  } else if (s.workers.empty()) {
    for (std::size_t t = 0; t < s.threads.size(); ++t) {
      s.workers.emplace_back([&s, t] { s.work(t); });
    }
  }
  std::unique_lock guard(s.lock);
  // Once this returns, the counter holds no block but the newest: the one before it is
  // waited for.
  s.changed.wait(guard,
                 [&] { return s.failure || s.blocks.size() == 1 || s.blocks.front().uncut == 0; });
  if (s.failure) std::rethrow_exception(s.failure);
  if (s.blocks.front().uncut == 0) {
    block = std::move(s.blocks.front().text);
    block.clear();
    s.blocks.pop_front();
  }
  s.failed = false;
}

void block_counter::finish() {
  state& s = *state_;
  if (s.failed) throw std::logic_error("block_counter: a block failed before");
  {
    const std::lock_guard guard(s.lock);
    s.finishing = true;
    s.changed.notify_all();
  }
  s.workers.clear();
  if (s.failure) {
    s.failed = true;
    std::rethrow_exception(s.failure);
  }
  s.place_while_counted();
  for (state::thread_state& thread : s.threads) {
    if (!thread.counts) continue;
    thread.counts->finish();
    thread.counts->add_counts(s.into, thread.placed);
  }
  s.pieces.clear();
  s.blocks.clear();
}

stop_set stop_words_of(const model& m, std::string_view text, const piece_done& on_piece) {
  stop_set stop_words;
  segmenter cutter(m);
  const std::vector<std::size_t> bounds = piece_bounds(text, default_piece_size);
  for (std::size_t p = 0; p + 1 < bounds.size(); ++p) {
    const std::string_view piece = text.substr(bounds[p], bounds[p + 1] - bounds[p]);
    cutter.cut(piece, [&](const token& t) { stop_words.insert(tagged(m, t)); });
    if (on_piece) on_piece(piece.size());
  }
  return stop_words;
}

}  // namespace molan
