#include "segmenter/segmenter.h"

#include "segmenter/char_class.h"
#include "segmenter/runs.h"
#include "segmenter/search_index.h"

namespace molan {
namespace {

bool is_word_char(UChar32 c) { return c >= 0 && char_class::is_word_char(c); }

// The end of the run of ASCII bytes from i on that pass keep.
template <typename Keep>
std::size_t ascii_run_end(std::string_view text, std::size_t i, Keep keep) {
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80 && keep(text[i])) ++i;
  return i;
}

}  // namespace

void segmenter::cut(std::string_view text, token_sink sink) {
  split_runs(
      text, starts_, is_word_char, [&](std::string_view run) { cut_run(run, sink); },
      [&](std::string_view single) {
        sink({single, model_.tag_x()});
      });
}

// Cuts a run of word characters along the dictionary's route. Single characters that the
// route leaves in a row are gathered and handled together.
void segmenter::cut_run(std::string_view run, token_sink sink) {
  const std::span<const route_step> steps = routes_.find(run, starts_);
  const std::size_t n = steps.size();
  constexpr std::size_t none = SIZE_MAX;
  std::size_t singles_begin = none;
  for (std::size_t x = 0; x < n;) {
    const std::size_t y = steps[x].end;
    if (y - x == 1) {
      if (singles_begin == none) singles_begin = x;
    } else {
      if (singles_begin != none) cut_singles(run, steps, singles_begin, x, sink);
      singles_begin = none;
      sink({run.substr(starts_[x], starts_[y] - starts_[x]), model_.tag(steps[x].word_id),
            steps[x].word_id});
    }
    x = y;
  }
  if (singles_begin != none) cut_singles(run, steps, singles_begin, n, sink);
}

// Characters begin to end of run, each a word of its own on the route steps: one character
// is tagged by the dictionary; several that together are a dictionary word stay single
// characters; other runs are taken apart by cut_unknown.
void segmenter::cut_singles(std::string_view run, std::span<const route_step> steps,
                            std::size_t begin, std::size_t end, token_sink sink) {
  // The route knows the id of a character that is a word it may cut.
  const auto tag_of_single = [&](std::size_t k, std::string_view single) {
    const std::uint32_t id = steps[k].word_id;
    return id != double_array::no_word ? model_.tag(id) : model_.tag_of(single);
  };
  const std::string_view piece = run.substr(starts_[begin], starts_[end] - starts_[begin]);
  if (end - begin == 1) {
    sink({piece, tag_of_single(begin, piece)});
    return;
  }
  const std::uint32_t id = model_.find_word(piece);
  if (id == double_array::no_word || model_.frequency(id) == 0) {
    cut_unknown(piece, sink);
    return;
  }
  for (std::size_t k = begin; k < end; ++k) {
    const std::string_view single = run.substr(starts_[k], starts_[k + 1] - starts_[k]);
    sink({single, tag_of_single(k, single)});
  }
}

// Word characters that are no dictionary word: ideographs go to the HMM; runs of digits
// and points are numbers; runs of letters and digits that start with a letter are Latin
// words; what lies between (+ # & _) is one token each run.
void segmenter::cut_unknown(std::string_view text, token_sink sink) {
  using namespace char_class;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end;
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      end = i;
      while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) ++end;
      cut_ideographs(text.substr(i, end - i), sink);
      i = end;
      continue;
    }
    tag_id tag;
    if (is_number_char(text[i])) {
      end = ascii_run_end(text, i, [](char c) { return is_number_char(c); });
      tag = model_.tag_m();
    } else if (is_ascii_letter(text[i])) {
      end = ascii_run_end(text, i, [](char c) { return is_ascii_letter(c) || is_digit(c); });
      tag = model_.tag_eng();
    } else {
      end =
          ascii_run_end(text, i, [](char c) { return !is_number_char(c) && !is_ascii_letter(c); });
      tag = model_.tag_x();
    }
    sink({text.substr(i, end - i), tag});
    i = end;
  }
}

// A run of ideographs, cut and tagged by the HMM's best states as they come: a word runs
// from a B state to the next E state; an S state is a word of one character; what follows
// the last E or S state is one word, tagged by its first state.
void segmenter::cut_ideographs(std::string_view text, token_sink sink) {
  const auto& infos = model_.index().hmm().states;
  std::size_t at = 0;  // where the character of the next state begins
  std::size_t begin = 0, next = 0;
  tag_id next_tag = 0;
  hmm_.best_states(text, [&](state_id s) {
    const auto& state = infos[s];
    // Every ideograph of the model's range takes three bytes.
    const std::size_t start = at;
    at += 3;
    if (start == next) next_tag = state.tag;
    if (state.position == 'B') {
      begin = start;
    } else if (state.position == 'E') {
      sink({text.substr(begin, at - begin), state.tag});
      next = at;
    } else if (state.position == 'S') {
      sink({text.substr(start, at - start), state.tag});
      next = at;
    }
  });
  if (next < text.size()) sink({text.substr(next), next_tag});
}

}  // namespace molan
