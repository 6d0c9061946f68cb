// The layout of the segmenter's model file, shared by the builder and the loader.
//
// A header, then the payload: flat arrays, each starting at an offset that is a multiple
// of 8, in the order of the fields of `layout`. Every number is little-endian; the
// checksum covers the whole file (see checksum_of).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace molan::model_format {

// The builder writes the file's numbers and the loader reads them as the machine holds
// them, which is the file's order only on a little-endian machine; a big-endian one would
// need both to swap bytes, which they do not.
static_assert(std::endian::native == std::endian::little,
              "the model file's numbers are little-endian, as the machine's must be");

inline constexpr char magic[8] = {'M', 'O', 'L', 'A', 'N', 'S', 'E', 'G'};
inline constexpr std::uint32_t version = 8;

// The part-of-speech HMM has this many states: B, E, M, S for each of 64 tags.
inline constexpr std::size_t state_count = 256;
using state_id = std::uint8_t;
// The HMM only ever sees characters of this range, the ideographs the text is split on.
inline constexpr char32_t first_han = 0x4E00;
inline constexpr char32_t last_han = 0x9FD5;
inline constexpr std::size_t han_count = last_han - first_han + 1;
// The emission score of a character for a state that the HMM's tables do not list for it.
inline constexpr double missing_emit = -3.14e100;
// The trie spells words in units below trie_units (see trie_alphabet.h): the transitions
// are base + unit + 1; base + 0 holds a word's end, and then the base has
// double_array::has_word, and double_array::leaf as well when the node has no other child.
inline constexpr std::uint32_t trie_units = 1024;
inline constexpr std::size_t trie_margin = trie_units + 1;

// A word of the trie may name one of this many frequency classes beside its id (see
// double_array::word_entry_at): class k above 0 says that the word's route log frequency is
// class_log_frequencies[k]. The builder gives the classes to the frequencies of the greatest
// sum of their words' frequencies, which texts meet most often.
inline constexpr std::size_t frequency_classes = 4096;

struct header {
  char magic[8];
  std::uint32_t version;
  std::uint32_t tag_count;
  std::uint64_t payload_size;
  std::uint64_t checksum;
  std::uint32_t trie_size;
  std::uint32_t word_count;
  std::uint32_t char_state_count;
  std::uint32_t emit_count;
  std::uint64_t total;  // the sum of all dictionary frequencies, every line counted
  std::uint32_t alphabet_size;
  std::uint32_t reserved;
};
static_assert(sizeof(header) == 64, "the header has no padding");

// The greatest total of frequencies, with the user's words added: every frequency and every
// product of the reference's arithmetic then fits a std::uint64_t.
inline constexpr std::uint64_t max_total = std::uint64_t{1} << 62;

// The checksum of a model file: XXH3-64 of the payload, seeded with XXH3-64 of the header
// whose checksum field is zero, so that no byte of the file is left out.
std::uint64_t checksum_of(header h, std::string_view payload);

// What the dictionary says of one word.
struct word_info {
  double log_frequency;     // log(frequency); 0 for a frequency of 0
  std::uint32_t frequency;  // above 0: the word may be cut out of a text
  std::uint8_t tag;
  std::uint8_t reserved[3];
};

// A tag's text, NUL-padded.
struct tag_name {
  char text[8];
};

// One HMM state: the position in a word (B, M, E or S) and the tag.
struct state_info {
  char position;
  std::uint8_t tag;
  std::uint8_t has_next;  // the state has transitions to other states
  std::uint8_t reserved;
};

// Where the states a character may take, and its emission scores, are listed.
struct han_char {
  std::uint32_t states_begin;  // into char_states / char_state_emits, sorted by state
  std::uint32_t emits_begin;   // into emit_states / emit_values, sorted by state
  std::uint16_t states_count;  // 0: the character may take any state
  std::uint16_t emits_count;
};

// Byte offsets of the arrays in the payload, and its size. The alphabet is the dictionary's
// characters as std::uint32_t code points, most frequent first (see trie_alphabet.h). The
// route's log frequencies are by word id the words' log_frequency, -inf for a frequency of 0:
// what the route reads of a word, in half the room of word_info. The class log frequencies are
// frequency_classes doubles, the first unused.
struct layout {
  std::size_t alphabet, trie, trie_child_counts, words, route_log_frequencies,
      class_log_frequencies, tags, states, start, trans, next_mask, han_chars, char_states,
      char_state_emits, emit_states, emit_values, size;
};

constexpr std::size_t align8(std::size_t n) { return (n + 7) / 8 * 8; }

constexpr layout layout_of(const header& h) {
  layout l{};
  std::size_t at = 0;
  auto place = [&at](std::size_t bytes) {
    const std::size_t offset = at;
    at = align8(at + bytes);
    return offset;
  };
  l.alphabet = place(std::size_t{h.alphabet_size} * 4);
  l.trie = place(std::size_t{h.trie_size} * 8);
  l.trie_child_counts = place(std::size_t{h.trie_size} * 2);
  l.words = place(std::size_t{h.word_count} * sizeof(word_info));
  l.route_log_frequencies = place(std::size_t{h.word_count} * 8);
  l.class_log_frequencies = place(frequency_classes * 8);
  l.tags = place(std::size_t{h.tag_count} * sizeof(tag_name));
  l.states = place(state_count * sizeof(state_info));
  l.start = place(state_count * 8);
  l.trans = place(state_count * state_count * 8);
  l.next_mask = place(state_count * state_count / 8);
  l.han_chars = place(han_count * sizeof(han_char));
  l.char_states = place(h.char_state_count);
  l.char_state_emits = place(std::size_t{h.char_state_count} * 8);
  l.emit_states = place(h.emit_count);
  l.emit_values = place(std::size_t{h.emit_count} * 8);
  l.size = at;
  return l;
}

}  // namespace molan::model_format
