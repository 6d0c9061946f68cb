#include "segmenter/model.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace molan {
namespace {

using namespace model_format;

template <typename T>
std::span<const T> array_at(const char* payload, std::size_t offset, std::size_t count) {
  return {reinterpret_cast<const T*>(payload + offset), count};
}

[[noreturn]] void fail(const std::string& name, std::string_view fault) {
  throw model_error(fmt::format("model error: '{}' {}", name, fault));
}

}  // namespace

model model::load(const std::filesystem::path& path) {
  const std::string name = path.string();
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(name, fmt::format("cannot be opened: {}", std::strerror(errno)));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    fail(name, "is not a regular file");
  }
  model m;
  m.mapped_size_ = static_cast<std::size_t>(info.st_size);
  if (m.mapped_size_ < sizeof(header)) {
    ::close(fd);
    fail(name, fmt::format("is truncated: {} bytes", m.mapped_size_));
  }
  void* data = ::mmap(nullptr, m.mapped_size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  ::close(fd);
  if (data == MAP_FAILED) fail(name, fmt::format("cannot be mapped: {}", std::strerror(errno)));
  m.mapped_ = data;
  m.attach(static_cast<const char*>(data), m.mapped_size_, name);
  return m;
}

model model::from_bytes(std::string bytes) {
  model m;
  m.owned_ = std::move(bytes);
  m.attach(m.owned_.data(), m.owned_.size(), "model in memory");
  return m;
}

std::filesystem::path model::default_path() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return program.parent_path() / "molan.model";
}

model::model(model&& other) noexcept { *this = std::move(other); }

model& model::operator=(model&& other) noexcept {
  if (this == &other) return *this;
  release();
  // The views point into other's bytes; a moved std::string may move its short buffer,
  // but a model's bytes are never short, so the heap buffer and the views travel together.
  owned_ = std::move(other.owned_);
  mapped_ = std::exchange(other.mapped_, nullptr);
  mapped_size_ = std::exchange(other.mapped_size_, 0);
  trie_ = other.trie_;
  words_ = other.words_;
  tags_ = other.tags_;
  log_total_ = other.log_total_;
  tag_x_ = other.tag_x_;
  tag_m_ = other.tag_m_;
  tag_eng_ = other.tag_eng_;
  hmm_ = other.hmm_;
  predecessors_ = std::move(other.predecessors_);
  predecessor_begins_ = std::move(other.predecessor_begins_);
  best_trans_into_ = std::move(other.best_trans_into_);
  leads_to_many_ = std::move(other.leads_to_many_);
  han_entries_ = std::move(other.han_entries_);
  return *this;
}

model::~model() { release(); }

void model::release() {
  if (mapped_) ::munmap(mapped_, mapped_size_);
  mapped_ = nullptr;
}

void model::index_transitions() {
  const auto trans = [&](std::size_t from, std::size_t to) {
    return hmm_.trans[from * state_count + to];
  };
  best_trans_into_.assign(state_count, -std::numeric_limits<double>::infinity());
  predecessor_begins_.push_back(0);
  for (std::size_t a = 0; a < state_count; ++a) {
    for (std::size_t b = 0; b < state_count; ++b) {
      if (std::isfinite(trans(b, a))) {
        predecessors_.push_back(static_cast<state_id>(b));
        best_trans_into_[a] = std::max(best_trans_into_[a], trans(b, a));
      }
    }
    predecessor_begins_.push_back(static_cast<std::uint32_t>(predecessors_.size()));
  }
  hmm_.predecessors = predecessors_;
  hmm_.predecessor_begins = predecessor_begins_;
  leads_to_many_.assign(state_count, 0);
  for (std::size_t from = 0; from < state_count; ++from) {
    for (std::size_t to = 0; to < state_count; ++to) {
      const std::size_t preds = predecessor_begins_[to + 1] - predecessor_begins_[to];
      if (std::isfinite(trans(from, to)) && preds > few_predecessors) leads_to_many_[from] = 1;
    }
  }
  hmm_.best_trans_into = best_trans_into_;
  hmm_.leads_to_many = leads_to_many_;
}

void model::index_han_entries() {
  han_entries_.resize(han_count);
  for (char32_t c = first_han; c <= last_han; ++c) {
    // Every ideograph of the range takes three bytes in UTF-8.
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(0xE0 | (c >> 12)),
                                   static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F)),
                                   static_cast<std::uint8_t>(0x80 | (c & 0x3F))};
    std::uint32_t node = double_array::root;
    for (std::uint8_t byte : bytes) {
      node = trie_.next(node, byte);
      if (node == double_array::no_node) break;
    }
    han_entry& entry = han_entries_[c - first_han];
    entry = {node, double_array::no_word, 0};
    if (node == double_array::no_node) continue;
    const std::uint32_t id = trie_.word_at(node);
    if (id != double_array::no_word && words_[id].in_route) {
      entry.route_word = id;
      entry.log_frequency = words_[id].log_frequency;
    }
  }
}

std::uint64_t model::checksum() const {
  header h;
  std::memcpy(&h, mapped_ ? static_cast<const char*>(mapped_) : owned_.data(), sizeof h);
  return h.checksum;
}

std::string_view model::tag_name(tag_id tag) const {
  const char* text = tags_[tag].text;
  return {text, ::strnlen(text, sizeof tags_[tag].text)};
}

void model::attach(const char* data, std::size_t size, const std::string& name) {
  if (size < sizeof(header)) fail(name, fmt::format("is truncated: {} bytes", size));
  header h;
  std::memcpy(&h, data, sizeof h);
  if (std::memcmp(h.magic, magic, sizeof magic) != 0) fail(name, "is no model file of 墨岚");
  if (h.version != version) {
    fail(name, fmt::format("has version {}, this program reads version {}", h.version, version));
  }
  const std::size_t payload_size = size - sizeof(header);
  if (h.payload_size != payload_size) {
    fail(name, fmt::format("is truncated or padded: {} payload bytes, the header says {}",
                           payload_size, h.payload_size));
  }
  const char* payload = data + sizeof(header);
  if (XXH3_64bits(payload, payload_size) != h.checksum) fail(name, "is corrupt: checksum mismatch");
  const layout l = layout_of(h);
  if (l.size != payload_size) fail(name, "is corrupt: array sizes do not add up");

  const auto base = array_at<std::uint32_t>(payload, l.trie_base, h.trie_size);
  const auto check = array_at<std::uint32_t>(payload, l.trie_check, h.trie_size);
  if (!valid_arrays(base, check, h.word_count)) fail(name, "is corrupt: invalid trie");
  trie_ = double_array(base, check);
  words_ = array_at<word_info>(payload, l.words, h.word_count);
  tags_ = array_at<model_format::tag_name>(payload, l.tags, h.tag_count);
  log_total_ = h.log_total;
  hmm_ = {array_at<state_info>(payload, l.states, state_count),
          array_at<double>(payload, l.start, state_count),
          array_at<double>(payload, l.trans, state_count * state_count),
          array_at<std::uint64_t>(payload, l.next_mask, state_count * state_count / 64),
          array_at<han_char>(payload, l.han_chars, han_count),
          array_at<state_id>(payload, l.char_states, h.char_state_count),
          array_at<double>(payload, l.char_state_emits, h.char_state_count),
          array_at<state_id>(payload, l.emit_states, h.emit_count),
          array_at<double>(payload, l.emit_values, h.emit_count),
          {},
          {},
          {},
          {}};

  const auto bad_tag = [&](std::uint8_t tag) { return tag >= h.tag_count; };
  if (std::any_of(words_.begin(), words_.end(), [&](auto& w) { return bad_tag(w.tag); }) ||
      std::any_of(hmm_.states.begin(), hmm_.states.end(), [&](auto& s) {
        return bad_tag(s.tag) ||
               std::string_view("BEMS").find(s.position) == std::string_view::npos;
      })) {
    fail(name, "is corrupt: a tag or state out of range");
  }
  for (const han_char& c : hmm_.han_chars) {
    if (std::size_t{c.states_begin} + c.states_count > h.char_state_count ||
        std::size_t{c.emits_begin} + c.emits_count > h.emit_count) {
      fail(name, "is corrupt: a character's states out of range");
    }
  }
  index_transitions();
  index_han_entries();

  bool found_x = false, found_m = false, found_eng = false;
  for (std::size_t tag = 0; tag < tags_.size(); ++tag) {
    const auto text = tag_name(static_cast<tag_id>(tag));
    if (text == "x") found_x = true, tag_x_ = static_cast<tag_id>(tag);
    if (text == "m") found_m = true, tag_m_ = static_cast<tag_id>(tag);
    if (text == "eng") found_eng = true, tag_eng_ = static_cast<tag_id>(tag);
  }
  if (!found_x || !found_m || !found_eng)
    fail(name, "is corrupt: the tags x, m or eng are missing");
}

}  // namespace molan
