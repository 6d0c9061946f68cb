/*
 * Loads a model and checks it before any of its arrays is used. attach checks the header, checksum
 * and layout, then sets views into the bytes for the trie, words, tags and HMM, and builds the
 * search index from them. User dictionaries, when given, add words and tags on top and rebuild the
 * index. Lookups by id go to the model's own arrays or, for ids past its words, to the user words.
 */
#include "segmenter/model.h"

#include <fmt/format.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "segmenter/char_class.h"
#include "segmenter/program_location.h"
#include "segmenter/search_index.h"

namespace molan {
namespace {

using namespace model_format;

// Every load failure reads as model error: 'name' then the fault, such as "is corrupt: invalid
// trie".
[[noreturn]] void fail(const std::string& name, std::string_view fault) {
  throw model_error(fmt::format("model error: '{}' {}", name, fault));
}

// A view of count Ts at offset bytes into the payload, not a copy; attach checks that the layout
// fits the payload before any view is read.
template <typename T>
std::span<const T> array_at(const char* payload, std::size_t offset, std::size_t count) {
  return {reinterpret_cast<const T*>(payload + offset), count};
}

hmm_arrays hmm_arrays_at(const char* payload, const header& h, const layout& l) {
  return {array_at<state_info>(payload, l.states, state_count),
          array_at<double>(payload, l.start, state_count),
          array_at<double>(payload, l.trans, state_count * state_count),
          array_at<std::uint64_t>(payload, l.next_mask, state_count * state_count / 64),
          array_at<han_char>(payload, l.han_chars, han_count),
          array_at<state_id>(payload, l.char_states, h.char_state_count),
          array_at<double>(payload, l.char_state_emits, h.char_state_count),
          array_at<state_id>(payload, l.emit_states, h.emit_count),
          array_at<double>(payload, l.emit_values, h.emit_count)};
}

// Whether next_mask has a bit for exactly the finite transitions and has_next says whether a
// state has any: the search follows both, and a live state that leads nowhere would leave
// a character without cells.
bool transitions_agree(const hmm_arrays& hmm) {
  for (std::size_t from = 0; from < state_count; ++from) {
    bool any = false;
    for (std::size_t to = 0; to < state_count; ++to) {
      const bool in_mask = (hmm.next_mask[from * 4 + to / 64] >> (to % 64)) & 1;
      if (in_mask != std::isfinite(hmm.trans[from * state_count + to])) return false;
      any = any || in_mask;
    }
    if (hmm.states[from].has_next != any) return false;
  }
  return true;
}

// Whether states are in strictly ascending order, as the search meets them.
bool strictly_ascending(std::span<const state_id> states) {
  // adjacent_find with >= stops at the first pair that does not rise, such as 5, 5 in {3, 5, 5};
  // an empty or one-element list passes.
  return std::adjacent_find(states.begin(), states.end(), std::greater_equal<>()) == states.end();
}

// Checks every index the HMM's search follows. Throws model_error.
void check_hmm(const hmm_arrays& hmm, const header& h, const std::string& name) {
  if (std::any_of(hmm.states.begin(), hmm.states.end(), [&](const state_info& s) {
        return s.tag >= h.tag_count ||
               std::string_view("BEMS").find(s.position) == std::string_view::npos;
      })) {
    fail(name, "is corrupt: a tag or state out of range");
  }
  for (const han_char& c : hmm.han_chars) {
    // Summed in std::size_t so a large begin plus count cannot wrap to a small value; the range
    // check comes first because the subspan calls below need it.
    if (std::size_t{c.states_begin} + c.states_count > h.char_state_count ||
        std::size_t{c.emits_begin} + c.emits_count > h.emit_count) {
      fail(name, "is corrupt: a character's states out of range");
    }
    if (!strictly_ascending(hmm.char_states.subspan(c.states_begin, c.states_count)) ||
        !strictly_ascending(hmm.emit_states.subspan(c.emits_begin, c.emits_count))) {
      fail(name, "is corrupt: a character's states out of order");
    }
  }
  if (!transitions_agree(hmm)) {
    fail(name, "is corrupt: the HMM's transition masks disagree with its transitions");
  }
}

}  // namespace

model::model() = default;
model::model(model&&) noexcept = default;
model& model::operator=(model&&) noexcept = default;
model::~model() = default;

model model::load(const std::filesystem::path& path,
                  std::span<const std::filesystem::path> user_dicts) {
  const std::string name = path.string();
  model m;
  try {
    // Only loaded_file::error becomes a model_error; std::bad_alloc goes through as it is.
    m.file_ = loaded_file(path);
  } catch (const loaded_file::error& e) {
    fail(name, e.what());
  }
  // file_'s bytes keep their address when m is moved out, so the views attach sets stay valid.
  m.attach(m.file_.bytes(), name);
  if (!user_dicts.empty()) {
    m.user_ = user_words::load(m, user_dicts, m.user_dicts_);
    // User tags go after the model's, so the model's tag ids do not change.
    m.tag_names_.insert(m.tag_names_.end(), m.user_->new_tags().begin(), m.user_->new_tags().end());
    m.total_ = m.user_->total();
    // Counts made with user words are no counts of the model alone.
    const std::uint64_t fingerprint = m.user_->fingerprint();
    // The new checksum is the fingerprint hashed with the model's checksum as seed, so the same
    // model with other user words gets another one.
    m.checksum_ = XXH3_64bits_withSeed(&fingerprint, sizeof fingerprint, m.checksum_);
    m.log_total_ = std::log(static_cast<double>(m.total_));
    // make_unique builds the new index from the old one before the assignment frees it.
    m.index_ = std::make_unique<const search_index>(*m.index_, m);
  }
  return m;
}

model model::from_bytes(std::string bytes) {
  model m;
  // The string is held behind a pointer so that moving the model does not move its bytes, as a
  // short string's buffer would move with it.
  m.held_ = std::make_unique<const std::string>(std::move(bytes));
  m.attach(*m.held_, "model in memory");
  return m;
}

std::uint32_t model::find_word(std::string_view text) const {
  return user_ ? alphabet_.find(user_->trie(), text) : alphabet_.find(trie_, text);
}

std::uint64_t model::frequency(std::uint32_t id) const {
  // Ids below words_.size() are the model's own; with 1000 model words, id 1003 is user word 3. An
  // id past them needs user words.
  return id < words_.size() ? words_[id].frequency : user_->at(id - words_.size()).frequency;
}

double model::log_frequency(std::uint32_t id) const {
  return id < words_.size() ? words_[id].log_frequency
                            : user_->at(id - words_.size()).log_frequency;
}

tag_id model::tag_of(std::string_view text) const {
  // A single ideograph, the most common word of all, is looked up in the index's table.
  if (text.size() == 3) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(text.data());
    // Decoded before the byte patterns are checked, but used only after: E4 B8 AD gives 0x4E2D.
    const char32_t c = (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu);
    if ((b[0] & 0xF0u) == 0xE0u && (b[1] & 0xC0u) == 0x80u && (b[2] & 0xC0u) == 0x80u &&
        char_class::is_han(c)) {
      const std::uint32_t id = index_->han_word(c);
      return id == double_array::no_word ? tag_x_ : tag(id);
    }
  }
  const std::uint32_t id = find_word(text);
  return id == double_array::no_word ? tag_x_ : tag(id);
}

std::filesystem::path model::default_path() {
  if (auto found = find_data_file("molan.model")) return *found;
  const auto places = data_file_places("molan.model");
  // With no file found, the error names the first two places data_file_places lists.
  throw model_error(fmt::format("model error: no model file at '{}' nor at '{}'",
                                places[0].string(), places[1].string()));
}

void model::attach(std::string_view file, const std::string& name) {
  if (file.size() < sizeof(header)) fail(name, fmt::format("is truncated: {} bytes", file.size()));
  header h;
  // Copied out, since the file's bytes need not be aligned for header.
  std::memcpy(&h, file.data(), sizeof h);
  if (std::memcmp(h.magic, magic, sizeof magic) != 0) fail(name, "is no model file of 墨岚");
  if (h.version != version) {
    fail(name, fmt::format("has version {}, this program reads version {}", h.version, version));
  }
  const std::string_view payload = file.substr(sizeof(header));
  if (h.payload_size != payload.size()) {
    fail(name, fmt::format("is truncated or padded: {} payload bytes, the header says {}",
                           payload.size(), h.payload_size));
  }
  // The checksum covers the whole payload and is checked before any array in it is read.
  if (checksum_of(h, payload) != h.checksum) fail(name, "is corrupt: checksum mismatch");
  checksum_ = h.checksum;
  const layout l = layout_of(h);
  // With the layout's size equal to the payload's, every array_at view below lies inside the
  // payload.
  if (l.size != payload.size()) fail(name, "is corrupt: array sizes do not add up");

  auto alphabet =
      trie_alphabet::make(array_at<std::uint32_t>(payload.data(), l.alphabet, h.alphabet_size));
  if (!alphabet) fail(name, "is corrupt: invalid alphabet");
  alphabet_ = std::move(*alphabet);
  const auto nodes = array_at<trie_node>(payload.data(), l.trie, h.trie_size);
  // next and word_at read slots without bounds checks, so the trie is checked before the view is
  // made.
  if (!valid_nodes(nodes, h.word_count)) fail(name, "is corrupt: invalid trie");
  trie_ = double_array(nodes, h.word_count);
  trie_child_counts_ = array_at<std::uint16_t>(payload.data(), l.trie_child_counts, h.trie_size);
  words_ = array_at<word_info>(payload.data(), l.words, h.word_count);
  route_log_frequencies_ = array_at<double>(payload.data(), l.route_log_frequencies, h.word_count);
  class_log_frequencies_ =
      array_at<double>(payload.data(), l.class_log_frequencies, frequency_classes);
  if (std::any_of(words_.begin(), words_.end(),
                  [&](const word_info& w) { return w.tag >= h.tag_count; })) {
    fail(name, "is corrupt: a tag or state out of range");
  }
  word_tags_.resize(words_.size());
  std::transform(words_.begin(), words_.end(), word_tags_.begin(),
                 [](const word_info& w) { return w.tag; });
  for (const model_format::tag_name& tag :
       array_at<model_format::tag_name>(payload.data(), l.tags, h.tag_count)) {
    // A tag name may fill its field with no terminating zero; strnlen stops at the field's end.
    tag_names_.emplace_back(tag.text, ::strnlen(tag.text, sizeof tag.text));
  }
  if (h.total == 0 || h.total > max_total) fail(name, "is corrupt: a total out of range");
  total_ = h.total;
  log_total_ = std::log(static_cast<double>(total_));
  const hmm_arrays hmm = hmm_arrays_at(payload.data(), h, l);
  check_hmm(hmm, h, name);
  // Built after check_hmm, so the index follows only checked indices.
  index_ = std::make_unique<const search_index>(hmm, *this);

  bool found_x = false, found_m = false, found_eng = false;
  // If a name occurs twice, the last tag with it wins.
  for (std::size_t tag = 0; tag < tag_names_.size(); ++tag) {
    const auto text = tag_name(static_cast<tag_id>(tag));
    if (text == "x") found_x = true, tag_x_ = static_cast<tag_id>(tag);
    if (text == "m") found_m = true, tag_m_ = static_cast<tag_id>(tag);
    if (text == "eng") found_eng = true, tag_eng_ = static_cast<tag_id>(tag);
  }
  if (!found_x || !found_m || !found_eng) {
    fail(name, "is corrupt: the tags x, m or eng are missing");
  }
}

}  // namespace molan
