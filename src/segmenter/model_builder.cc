/*
 * Turns the dictionary text and the HMM tables text into the bytes of a model file. Both texts are
 * first parsed into maps, so a word's id is its place in the byte order of the words, and a
 * repeated line replaces the earlier one. Tags are then gathered and numbered in sorted order. The
 * trie is built over keys in an alphabet ranked by character frequency, and the HMM tables are
 * flattened into one range per character. Every array is copied into one zeroed payload at the
 * offsets layout_of gives for the header's counts, and the header, with a checksum over both, is
 * put in front.
 */
#include "segmenter/model_builder.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "segmenter/model.h"
#include "segmenter/trie_alphabet.h"
#include "text/utf8.h"

namespace molan {
namespace {

using namespace model_format;

// What the dictionary file says, the later of two lines for the same word winning, and
// the total counting every line.
struct dictionary_entry {
  std::uint64_t frequency;
  std::string tag;
};

struct parsed_dictionary {
  // Ordered by the word's bytes: build_model takes word ids from this order.
  std::map<std::string, dictionary_entry> words;
  std::uint64_t total = 0;
};

// The pieces of text between separators.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t at; (at = text.find(separator)) != std::string_view::npos;) {
    pieces.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  // The text after the last separator is kept even when it is empty: "a b" gives {a, b}, and two
  // separators in a row give an empty piece between them.
  pieces.push_back(text);
  return pieces;
}

// text without the ASCII white space at either end.
std::string_view strip(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\v\f";
  const std::size_t begin = text.find_first_not_of(space);
  if (begin == std::string_view::npos) return {};
  // find_last_not_of cannot fail once begin found a character that is not white space: " ab "
  // gives begin 1 and last 2, so a length of 2.
  return text.substr(begin, text.find_last_not_of(space) - begin + 1);
}

[[noreturn]] void malformed(std::string_view what, std::size_t line, std::string_view text) {
  throw model_error(fmt::format("model error: malformed {} at line {}: '{}'", what, line, text));
}

parsed_dictionary parse_dictionary(std::string_view text) {
  parsed_dictionary dictionary;
  // Every line is counted, blank ones too, so a message names the line as it stands in the file.
  std::size_t number = 0;
  for (std::string_view line : split(text, '\n')) {
    ++number;
    line = strip(line);
    if (line.empty()) continue;
    const std::vector<std::string_view> fields = split(line, ' ');
    std::uint64_t frequency = 0;
    // A line must have exactly three fields (word, frequency, tag), and the frequency field must
    // be read to its end as decimal digits.
    if (fields.size() != 3 || fields[0].empty() || fields[2].empty() ||
        std::from_chars(fields[1].begin(), fields[1].end(), frequency).ptr != fields[1].end()) {
      malformed("dictionary entry", number, line);
    }
    // A later line for the same word replaces the entry, but its frequency is still added to the
    // total below.
    dictionary.words[std::string(fields[0])] = {frequency, std::string(fields[2])};
    dictionary.total += frequency;
  }
  return dictionary;
}

// A number as Python's float.hex() writes it, such as -0x1.4bee00f3e5038p-8 or -inf.
double parse_double(std::string_view text, std::size_t line) {
  const bool negative = text.starts_with('-');
  // std::from_chars reads hex digits without a "0x" prefix, so the prefix is checked and removed
  // first: "-0x1.8p1" leaves "1.8p1", which is 1.5 * 2 = 3, and so gives -3.
  std::string_view digits = text.substr(negative ? 1 : 0);
  double value = std::numeric_limits<double>::infinity();
  if (digits != "inf") {
    if (!digits.starts_with("0x")) malformed("number", line, text);
    digits.remove_prefix(2);
    const auto result =
        std::from_chars(digits.begin(), digits.end(), value, std::chars_format::hex);
    if (result.ptr != digits.end() || result.ec != std::errc()) malformed("number", line, text);
  }
  return negative ? -value : value;
}

std::size_t parse_index(std::string_view text, std::size_t limit, std::size_t line) {
  std::size_t value = 0;
  // Trailing characters are rejected, and so is any value at or above limit, so the index always
  // addresses a table of limit entries; a limit of 0x110000 admits every Unicode code point.
  if (std::from_chars(text.begin(), text.end(), value).ptr != text.end() || value >= limit) {
    malformed("index", line, text);
  }
  return value;
}

// The HMM tables in the form the model stores.
struct parsed_hmm {
  std::vector<std::pair<char, std::string>> states;
  std::vector<double> start = std::vector<double>(state_count);
  // Every transition starts at -inf, and the builder treats -inf as no transition.
  std::vector<double> trans =
      std::vector<double>(state_count * state_count, -std::numeric_limits<double>::infinity());
  // Set for a state by any trans line from it, whatever its value.
  std::vector<std::uint8_t> has_next = std::vector<std::uint8_t>(state_count);
  std::map<char32_t, std::map<state_id, double>> emits;
  std::map<char32_t, std::vector<state_id>> char_states;
};

parsed_hmm parse_hmm(std::string_view text) {
  parsed_hmm hmm;
  std::size_t number = 0;
  for (std::string_view line : split(text, '\n')) {
    ++number;
    // Only empty lines are skipped; lines are not stripped, so a trailing space adds an empty
    // field, which changes the field count.
    if (line.empty()) continue;
    const std::vector<std::string_view> f = split(line, ' ');
    const std::string_view kind = f[0];
    // States are taken in file order, and their order gives their state_id; the position must be a
    // single character.
    if (kind == "state" && f.size() == 3 && f[1].size() == 1 && hmm.states.size() < state_count) {
      hmm.states.emplace_back(f[1][0], std::string(f[2]));
    } else if (kind == "start" && f.size() == 3) {
      hmm.start[parse_index(f[1], state_count, number)] = parse_double(f[2], number);
    } else if (kind == "trans" && f.size() == 4) {
      const std::size_t from = parse_index(f[1], state_count, number);
      hmm.trans[from * state_count + parse_index(f[2], state_count, number)] =
          parse_double(f[3], number);
      hmm.has_next[from] = 1;
    } else if (kind == "emit" && f.size() == 4) {
      // In emit lines field 1 is the state and field 2 the code point, the other way round from
      // chars lines.
      const auto c = static_cast<char32_t>(parse_index(f[2], 0x110000, number));
      hmm.emits[c][static_cast<state_id>(parse_index(f[1], state_count, number))] =
          parse_double(f[3], number);
    } else if (kind == "chars" && f.size() >= 3) {
      // Repeated chars lines for one character add to its list; build_model sorts the list and
      // removes repeats.
      auto& states = hmm.char_states[static_cast<char32_t>(parse_index(f[1], 0x110000, number))];
      for (std::size_t i = 2; i < f.size(); ++i) {
        states.push_back(static_cast<state_id>(parse_index(f[i], state_count, number)));
      }
    } else {
      malformed("HMM table line", number, line);
    }
  }
  // Every state must be declared, since build_model reads hmm.states[s] for each s below
  // state_count.
  if (hmm.states.size() != state_count) {
    throw model_error(
        fmt::format("model error: the HMM has {} states, not {}", hmm.states.size(), state_count));
  }
  return hmm;
}

// The characters of the dictionary's words, most frequent first: by the sum of the
// frequencies of the words, each counted as often as it holds the character, then by code
// point. Throws model_error for a word that is not valid UTF-8.
std::vector<std::uint32_t> characters_by_frequency(const parsed_dictionary& dictionary) {
  std::map<char32_t, std::uint64_t> frequencies;
  for (const auto& [word, entry] : dictionary.words) {
    for (std::size_t i = 0; i < word.size();) {
      const UChar32 c = utf8::next(word, i);
      if (c < 0) {
        throw model_error(fmt::format("model error: the word '{}' is not valid UTF-8", word));
      }
      // Each occurrence counts: "aba" at frequency 2 adds 4 to a and 2 to b.
      frequencies[static_cast<char32_t>(c)] += entry.frequency;
    }
  }
  std::vector<std::pair<std::uint64_t, char32_t>> ranked;
  for (const auto& [c, frequency] : frequencies) ranked.emplace_back(frequency, c);
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    // Ties in frequency go to the lower code point, so the order, and with it the trie's keys, is
    // the same on every build.
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::vector<std::uint32_t> characters;
  for (const auto& [frequency, c] : ranked) characters.push_back(c);
  return characters;
}

// The words' frequency classes and each class's log frequency (see
// model_format::frequency_classes).
struct word_classes {
  std::vector<std::uint32_t> of_word;   // by word id; 0 for none
  std::vector<double> log_frequencies;  // by class
};

// Classes for the frequencies above 0 that a text is likeliest to meet: those of the greatest
// sum of their words' frequencies first, then the smaller frequency. None for a dictionary too
// large to hold them.
word_classes classes_of(const std::vector<model_format::word_info>& infos) {
  // Every word starts in class 0 and every class log frequency starts at 0, which is what comes
  // back when the dictionary reaches classed_words words.
  word_classes classes{std::vector<std::uint32_t>(infos.size(), 0),
                       std::vector<double>(model_format::frequency_classes, 0)};
  if (infos.size() >= double_array::classed_words) return classes;
  std::map<std::uint32_t, std::size_t> words_by_frequency;
  for (const model_format::word_info& info : infos) {
    // Counts the words of each frequency; frequency 0 gets no class.
    if (info.frequency > 0) ++words_by_frequency[info.frequency];
  }
  std::vector<std::pair<std::size_t, std::uint32_t>> ranked;
  for (const auto& [frequency, words] : words_by_frequency) {
    // Ranked by the sum of the frequency over its words: ten words of frequency 5 (50) rank below
    // one word of frequency 100 (100).
    ranked.emplace_back(words * frequency, frequency);
  }
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  // Class 0 means none, so at most frequency_classes - 1 = 4095 frequencies get classes, from 1
  // upward in rank order.
  ranked.resize(std::min(ranked.size(), model_format::frequency_classes - 1));
  std::map<std::uint32_t, std::uint32_t> class_of_frequency;
  for (std::size_t k = 0; k < ranked.size(); ++k) {
    class_of_frequency.emplace(ranked[k].second, static_cast<std::uint32_t>(k + 1));
  }
  for (std::size_t id = 0; id < infos.size(); ++id) {
    const auto found = class_of_frequency.find(infos[id].frequency);
    if (found == class_of_frequency.end()) continue;
    classes.of_word[id] = found->second;
    // Words of one frequency share one log_frequency, so writing it once for each such word leaves
    // the same value.
    classes.log_frequencies[found->second] = infos[id].log_frequency;
  }
  return classes;
}

template <typename T>
void put(std::string& payload, std::size_t offset, const std::vector<T>& values) {
  // Copies the raw bytes; layout_of sized each slot from the same counts as the vector.
  std::memcpy(payload.data() + offset, values.data(), values.size() * sizeof(T));
}

}  // namespace

std::string build_model(std::string_view dictionary_text, std::string_view hmm_text) {
  const parsed_dictionary dictionary = parse_dictionary(dictionary_text);
  const parsed_hmm hmm = parse_hmm(hmm_text);

  // x, m and eng always get tags, even when no word or state uses them, so the model can find them
  // by name.
  std::vector<std::string> tags = {"x", "m", "eng"};
  for (const auto& [word, entry] : dictionary.words) tags.push_back(entry.tag);
  for (const auto& [position, tag] : hmm.states) tags.push_back(tag);
  std::sort(tags.begin(), tags.end());
  // Once sorted and without repeats, a tag's id is its index here, which tag_of finds by binary
  // search.
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  // Tag ids must fit the std::uint8_t of word_info::tag and state_info::tag.
  if (tags.size() > 256) throw model_error("model error: more than 256 tags");
  const auto tag_of = [&](const std::string& tag) {
    const auto it = std::lower_bound(tags.begin(), tags.end(), tag);
    return static_cast<std::uint8_t>(it - tags.begin());
  };
  std::vector<tag_name> tag_names(tags.size());
  for (std::size_t i = 0; i < tags.size(); ++i) {
    // At least one NUL must remain, so a tag holds at most 7 bytes in the 8 of tag_name.
    if (tags[i].size() >= sizeof tag_names[i].text) {
      throw model_error(fmt::format("model error: the tag '{}' is too long", tags[i]));
    }
    std::memcpy(tag_names[i].text, tags[i].data(), tags[i].size());
  }

  std::vector<std::string> words;
  std::vector<word_info> infos;
  for (const auto& [word, entry] : dictionary.words) {
    // word_info holds 32-bit frequencies, while the header's total holds the 64-bit sum.
    if (entry.frequency > UINT32_MAX) {
      throw model_error(fmt::format("model error: the frequency of '{}' is too large", word));
    }
    words.push_back(word);
    word_info info{};
    info.frequency = static_cast<std::uint32_t>(entry.frequency);
    info.log_frequency = entry.frequency > 0 ? std::log(static_cast<double>(entry.frequency)) : 0;
    info.tag = tag_of(entry.tag);
    infos.push_back(info);
  }
  const std::vector<std::uint32_t> characters = characters_by_frequency(dictionary);
  const std::optional<trie_alphabet> alphabet = trie_alphabet::make(characters);
  if (!alphabet) throw model_error("model error: too many distinct characters");
  // The trie takes the words in the order of their keys; their ids stay their places in
  // the order of their bytes.
  std::vector<std::pair<trie_key, std::uint32_t>> keyed;
  keyed.reserve(words.size());
  for (std::size_t id = 0; id < words.size(); ++id) {
    // key_of finds a key here, since the alphabet was built from the characters of these same
    // words.
    keyed.emplace_back(*alphabet->key_of(words[id]), static_cast<std::uint32_t>(id));
  }
  std::sort(keyed.begin(), keyed.end());
  const word_classes classes = classes_of(infos);
  std::vector<trie_key> keys;
  std::vector<std::uint32_t> ids;
  for (auto& [key, id] : keyed) {
    keys.push_back(std::move(key));
    // The frequency class goes in the bits above id_bits: word 7 of class 2 is stored as 7 | 2 <<
    // id_bits.
    ids.push_back(id | classes.of_word[id] << double_array::id_bits);
  }
  const built_double_array trie = build_double_array(keys, ids);

  std::vector<state_info> states(state_count);
  // One bit for each pair of states: 256 * 256 / 64 = 1024 words, 4 for each state.
  std::vector<std::uint64_t> next_mask(state_count * state_count / 64);
  for (std::size_t s = 0; s < state_count; ++s) {
    states[s] = {hmm.states[s].first, tag_of(hmm.states[s].second), hmm.has_next[s], 0};
    for (std::size_t to = 0; to < state_count; ++to) {
      if (std::isfinite(hmm.trans[s * state_count + to])) {
        // State s has words s * 4 to s * 4 + 3: to = 70 sets bit 6 of word s * 4 + 1.
        next_mask[s * 4 + to / 64] |= std::uint64_t{1} << (to % 64);
      }
    }
  }
  std::vector<han_char> han_chars(han_count);
  std::vector<state_id> char_states, emit_states;
  std::vector<double> char_state_emits, emit_values;
  // Covers every character of the range, even those the tables leave out, so han_chars is indexed
  // directly by c - first_han.
  for (char32_t c = first_han; c <= last_han; ++c) {
    han_char& entry = han_chars[c - first_han];
    const auto emits = hmm.emits.find(c);
    // The begins are recorded even for an empty range, where the count stays 0.
    entry.states_begin = static_cast<std::uint32_t>(char_states.size());
    entry.emits_begin = static_cast<std::uint32_t>(emit_states.size());
    if (const auto allowed = hmm.char_states.find(c); allowed != hmm.char_states.end()) {
      // Sorted by state: only which states a character allows matters, and the search
      // relies on meeting them in ascending order.
      std::vector<state_id> sorted = allowed->second;
      std::sort(sorted.begin(), sorted.end());
      sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
      entry.states_count = static_cast<std::uint16_t>(sorted.size());
      for (state_id s : sorted) {
        char_states.push_back(s);
        // A state allowed for a character but with no emit line for it gets missing_emit.
        double emit = missing_emit;
        if (emits != hmm.emits.end() && emits->second.contains(s)) emit = emits->second.at(s);
        char_state_emits.push_back(emit);
      }
    }
    if (emits != hmm.emits.end()) {
      // The emits come out of a std::map, so they are in ascending state order.
      entry.emits_count = static_cast<std::uint16_t>(emits->second.size());
      for (const auto& [s, value] : emits->second) {
        emit_states.push_back(s);
        emit_values.push_back(value);
      }
    }
  }

  header h{};
  std::memcpy(h.magic, magic, sizeof magic);
  h.version = version;
  h.alphabet_size = static_cast<std::uint32_t>(characters.size());
  h.trie_size = static_cast<std::uint32_t>(trie.nodes.size());
  h.word_count = static_cast<std::uint32_t>(words.size());
  h.tag_count = static_cast<std::uint32_t>(tags.size());
  h.char_state_count = static_cast<std::uint32_t>(char_states.size());
  h.emit_count = static_cast<std::uint32_t>(emit_states.size());
  // A zero total is rejected, as is one above max_total.
  if (dictionary.total == 0 || dictionary.total > max_total) {
    throw model_error("model error: the total of the frequencies is 0 or too large");
  }
  h.total = dictionary.total;
  // The header's counts must all be set by now, since layout_of places every array by them.
  const layout l = layout_of(h);
  std::string payload(l.size, '\0');
  put(payload, l.alphabet, characters);
  put(payload, l.trie, trie.nodes);
  put(payload, l.trie_child_counts, trie.child_counts);
  put(payload, l.words, infos);
  std::vector<double> route_log_frequencies;
  for (const word_info& info : infos) {
    // A zero frequency becomes -inf here, though word_info keeps 0 for it.
    route_log_frequencies.push_back(info.frequency > 0 ? info.log_frequency
                                                       : -std::numeric_limits<double>::infinity());
  }
  put(payload, l.route_log_frequencies, route_log_frequencies);
  put(payload, l.class_log_frequencies, classes.log_frequencies);
  put(payload, l.tags, tag_names);
  put(payload, l.states, states);
  put(payload, l.start, hmm.start);
  put(payload, l.trans, hmm.trans);
  put(payload, l.next_mask, next_mask);
  put(payload, l.han_chars, han_chars);
  put(payload, l.char_states, char_states);
  put(payload, l.char_state_emits, char_state_emits);
  put(payload, l.emit_states, emit_states);
  put(payload, l.emit_values, emit_values);
  // payload_size is set before checksum_of so that the checksum covers it too.
  h.payload_size = payload.size();
  h.checksum = checksum_of(h, payload);

  // The header's bytes are copied as the machine holds them, which model_format.h requires to be
  // little-endian.
  std::string file(reinterpret_cast<const char*>(&h), sizeof h);
  return file + payload;
}

}  // namespace molan
