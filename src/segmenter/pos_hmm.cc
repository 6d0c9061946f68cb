#include "segmenter/pos_hmm.h"

#include <immintrin.h>
#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

namespace molan {
namespace {

using model_format::han_char;
using model_format::missing_emit;

constexpr double minus_infinity = -std::numeric_limits<double>::infinity();

// Each state as a double, to be picked with scores.
constexpr auto state_values = [] {
  std::array<double, model_format::state_count> values{};
  for (std::size_t s = 0; s < values.size(); ++s) values[s] = static_cast<double>(s);
  return values;
}();

// For each of 32 states, one a byte, whether it is in a set of 256 states (bit s of byte s / 8
// for state s): bit k of the result for the state in byte k.
[[gnu::target("avx2")]] std::uint32_t states_in(__m256i states, __m256i set) {
  const __m256i low_half = _mm256_permute2x128_si256(set, set, 0x00);
  const __m256i high_half = _mm256_permute2x128_si256(set, set, 0x11);
  // The byte of the set, s / 8: looked up in each half, then taken from the high one where
  // bit 4 of it (moved to bit 7) is set.
  const __m256i byte_index = _mm256_and_si256(_mm256_srli_epi16(states, 3), _mm256_set1_epi8(31));
  const __m256i bytes = _mm256_blendv_epi8(_mm256_shuffle_epi8(low_half, byte_index),
                                           _mm256_shuffle_epi8(high_half, byte_index),
                                           _mm256_slli_epi16(byte_index, 3));
  const __m256i bit_values =
      _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                       32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m256i bit =
      _mm256_shuffle_epi8(bit_values, _mm256_and_si256(states, _mm256_set1_epi8(7)));
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(bytes, bit), bit)));
}

// The ideograph of the model's range at at in text, moving at past it: its three bytes
// decoded without the checks of a text of any characters.
char32_t next_han(std::string_view text, std::size_t& at) {
  const auto* const bytes = reinterpret_cast<const std::uint8_t*>(text.data()) + at;
  at += 3;
  return static_cast<char32_t>((bytes[0] & 0x0F) << 12 | (bytes[1] & 0x3F) << 6 |
                               (bytes[2] & 0x3F));
}

// For each set of 8 bits: the places of its set bits, ascending, one a byte (then 0x80), to
// pack bytes at those places with pshufb.
constexpr auto set_bit_places = [] {
  std::array<std::uint64_t, 256> places{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    std::uint64_t bytes = ~std::uint64_t{0} / 255 * 0x80;
    for (unsigned bit = 0, k = 0; bit < 8; ++bit) {
      if (((mask >> bit) & 1) == 0) continue;
      bytes &= ~(std::uint64_t{0xFF} << (8 * k));
      bytes |= std::uint64_t{bit} << (8 * k++);
    }
    places[mask] = bytes;
  }
  return places;
}();

// For each set of 8 bits: byte j is how many of the bits below bit j are set.
constexpr auto bits_below = [] {
  std::array<std::uint64_t, 256> below{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    for (unsigned bit = 0, k = 0; bit < 8; ++bit) {
      below[mask] |= std::uint64_t{k} << (8 * bit);
      k += (mask >> bit) & 1;
    }
  }
  return below;
}();

// For each set of 4 bits: the halves of the doubles at its set bits, ascending, to pack four
// doubles with vpermd.
constexpr auto double_places = [] {
  std::array<std::array<std::int32_t, 8>, 16> places{};
  for (unsigned mask = 0; mask < 16; ++mask) {
    for (unsigned bit = 0, k = 0; bit < 4; ++bit) {
      if (((mask >> bit) & 1) == 0) continue;
      places[mask][2 * k] = static_cast<std::int32_t>(2 * bit);
      places[mask][2 * k + 1] = static_cast<std::int32_t>(2 * bit + 1);
      ++k;
    }
  }
  return places;
}();

// Writes the states8 (and their emissions and slots) at the set bits of mask, in order, to
// the arrays, and returns how many they are. Writes eight entries whatever the mask: the
// arrays must have room for them.
[[gnu::target("avx2,popcnt")]] std::size_t pack_eight(__m128i states8, const double* emits8,
                                                      __m128i slots8, unsigned mask, state_id* to,
                                                      double* emits, std::uint8_t* slots) {
  const __m128i places = _mm_cvtsi64_si128(static_cast<long long>(set_bit_places[mask]));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(states8, places));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(slots), _mm_shuffle_epi8(slots8, places));
  const unsigned low = mask & 15, high = mask >> 4;
  const __m256 low_emits = _mm256_permutevar8x32_ps(
      _mm256_castpd_ps(_mm256_loadu_pd(emits8)),
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(double_places[low].data())));
  const __m256 high_emits = _mm256_permutevar8x32_ps(
      _mm256_castpd_ps(_mm256_loadu_pd(emits8 + 4)),
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(double_places[high].data())));
  _mm256_storeu_pd(emits, _mm256_castps_pd(low_emits));
  _mm256_storeu_pd(emits + std::popcount(low), _mm256_castps_pd(high_emits));
  return static_cast<std::size_t>(std::popcount(mask));
}

// Up to 32 of a character's states, read so that a vector may take all 32: copies of them,
// where their emissions are, which of them a live state leads to (picked) and which start a word.
struct state_chunk {
  alignas(32) std::array<state_id, 32> states;  // zeros past the character's own
  std::array<double, 32> copied_emits;          // for a chunk at the end of the tables
  const double* emits;
  std::uint32_t picked, starts_word;
};

// Reads the left (at most 32 read) of a character's states from hmm's tables on from begin
// into chunk, and tells them apart by the sets expected (picked) and starting (start a word).
[[gnu::target("avx2"), gnu::always_inline]] inline void read_chunk(
    const hmm_arrays& hmm, std::size_t begin, std::size_t left, __m256i expected, __m256i starting,
    state_chunk& chunk) {
  constexpr std::size_t width = 32;
  const state_id* const states = hmm.char_states.data() + begin;
  chunk.emits = hmm.char_state_emits.data() + begin;
  // Read past the character's states, but not past the end of the table.
  if (begin + width <= hmm.char_states.size()) {
    std::memcpy(chunk.states.data(), states, width);
  } else {
    chunk.states = {};
    chunk.copied_emits = {};
    std::copy_n(states, left, chunk.states.data());
    std::copy_n(chunk.emits, left, chunk.copied_emits.data());
    chunk.emits = chunk.copied_emits.data();
  }
  const __m256i vector = _mm256_load_si256(reinterpret_cast<const __m256i*>(chunk.states.data()));
  const std::uint32_t in_char = left >= width ? ~std::uint32_t{0} : (std::uint32_t{1} << left) - 1;
  chunk.picked = states_in(vector, expected) & in_char;
  chunk.starts_word = states_in(vector, starting);
}

// Whether (score, from) beats (best.score, best.from): a higher score, or an equal one
// from a greater state.
bool beats(double score, state_id from, const auto& best) {
  return score > best.score || (score == best.score && from > best.from);
}

// Fills the lanes past the last of the picked states (the arrays have room for eight) with
// copies of it, so that vectors of states may run past the last.
template <typename Picked>
void pad_lanes(Picked& picked) {
  constexpr std::size_t width = 8;
  std::fill_n(&picked.to[picked.count], width, picked.to[picked.count - 1]);
  std::fill_n(&picked.emits[picked.count], width, picked.emits[picked.count - 1]);
}

}  // namespace

pos_hmm::pos_hmm(const model& m, instructions use, std::size_t text_bytes)
    : index_(m.index()),
      hmm_(index_.hmm()),
      steps_(index_.steps()),
      // A pair for about every 128 bytes: a text of few repeated runs has a run in about 30,
      // but the runs that come again are few, and a table of half their number stays in the
      // caches.
      remembered_bits_(std::countr_zero(
          std::bit_ceil(std::clamp<std::size_t>(text_bytes / 128, 64, whole_table / 128)))),
      // One pair more, to start the pairs at a cache line.
      remembered_memory_(
          std::calloc((std::size_t{1} << remembered_bits_) + 1, sizeof(remembered_pair))) {
  if (!remembered_memory_) throw std::bad_alloc();
  const auto at = reinterpret_cast<std::uintptr_t>(remembered_memory_.get());
  remembered_ = reinterpret_cast<remembered_pair*>((at + alignof(remembered_pair) - 1) &
                                                   ~(alignof(remembered_pair) - 1));
  live_score_.fill(minus_infinity);
  __builtin_cpu_init();
  avx2_ = use == instructions::widest && __builtin_cpu_supports("avx2") &&
          __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
  avx512_ = avx2_ && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2");
}

double pos_hmm::emit(state_id state, const han_char& c) const {
  const auto states = hmm_.emit_states.subspan(c.emits_begin, c.emits_count);
  const auto it = std::lower_bound(states.begin(), states.end(), state);
  if (it == states.end() || *it != state) return missing_emit;
  return hmm_.emit_values[c.emits_begin + (it - states.begin())];
}

void pos_hmm::fetch_char(std::string_view text, std::size_t& at) const {
  const auto c = next_han(text, at);
  __builtin_prefetch(&hmm_.han_chars[c - model_format::first_han]);
}

void pos_hmm::fetch_states(std::string_view text, std::size_t& at) const {
  const auto c = next_han(text, at);
  const han_char& info = hmm_.han_chars[c - model_format::first_han];
  __builtin_prefetch(hmm_.char_states.data() + info.states_begin);
  // The first four cache lines of the emissions, enough for most characters.
  const double* const emits = hmm_.char_state_emits.data() + info.states_begin;
  for (std::size_t line = 0; line < 4; ++line) __builtin_prefetch(emits + 8 * line);
}

void pos_hmm::first_step(char32_t c) {
  const han_char& info = hmm_.han_chars[c - model_format::first_han];
  prev_.clear();
  if (info.states_count == 0) {
    for (std::size_t s = 0; s < state_count; ++s) {
      const auto state = static_cast<state_id>(s);
      prev_.push_back({hmm_.start[s] + emit(state, info), state, 0});
    }
    return;
  }
  // Written through locals: a state is a byte, and storing one could be to any table.
  prev_.resize(info.states_count);
  cell* const cells = prev_.data();
  const double* const start = hmm_.start.data();
  const state_id* const states = hmm_.char_states.data() + info.states_begin;
  const double* const emits = hmm_.char_state_emits.data() + info.states_begin;
  for (std::size_t i = 0; i < info.states_count; ++i) {
    cells[i] = {start[states[i]] + emits[i], states[i], 0};
  }
}

// Indexes the previous character's cells, in ascending order of state: the score of each
// state, the states they lead to, those that lead to the start of a word, and the greatest
// live one. Written without branches on the cells, and without storing a byte (which could
// be to any table) in the loop over them. With AVX2, the states a cell leads to join the
// others in one instruction.
[[gnu::target_clones("avx2", "default")]] void pos_hmm::index_previous() {
  // The states scored the step before are those of the character before the previous one,
  // whose cells cur_ still holds.
  for (const cell& c : cur_) live_score_[c.state] = minus_infinity;
  // The 256 bits of a set of states as one vector.
  using state_bits = std::uint64_t __attribute__((vector_size(state_count / 8)));
  state_bits expected{};
  std::size_t leading = 0;
  const std::uint64_t* const next_masks = hmm_.next_mask.data();
  for (const cell *c = prev_.data(), *const end = c + prev_.size(); c != end; ++c) {
    const std::size_t state = c->state;
    const double score = c->score;
    // Only live states are read as predecessors, but scoring every state costs less.
    live_score_[state] = score;
    // A state that leads nowhere has no bits here.
    state_bits next;
    std::memcpy(&next, &next_masks[state * 4], sizeof next);
    expected |= next;
    leading_scores_[leading] = score;
    leading_columns_[leading] = steps_.leader_column[state];
    leading_states_[leading] = state_values[state];
    leading += steps_.state_kind[state] & leads_to_start;
  }
  leading_count_ = leading;
  std::memcpy(expected_.data(), &expected, sizeof expected);
  // A state is live when it leads anywhere.
  any_live_ = (expected[0] | expected[1] | expected[2] | expected[3]) != 0;
  // The last live cell, which is often the last cell.
  greatest_live_ = 0;
  for (std::size_t p = prev_.size(); p-- > 0;) {
    if (steps_.state_kind[prev_[p].state] != 0) {
      greatest_live_ = prev_[p].state;
      break;
    }
  }
  if (leading > sorted_from) sort_leading();
}

// Sorts by insertion, taking the entries from the greatest state down: the runs of the
// same score keep that order, and the entries often come in nearly sorted.
void pos_hmm::sort_leading() {
  for (std::size_t j = leading_count_, sorted = 0; j-- > 0; ++sorted) {
    const double score = leading_scores_[j];
    std::size_t k = sorted;
    for (; k > 0 && sorted_scores_[k - 1] < score; --k) {
      sorted_scores_[k] = sorted_scores_[k - 1];
      sorted_states_[k] = sorted_states_[k - 1];
      sorted_columns_[k] = sorted_columns_[k - 1];
    }
    sorted_scores_[k] = score;
    sorted_states_[k] = static_cast<state_id>(leading_states_[j]);
    sorted_columns_[k] = static_cast<std::uint8_t>(leading_columns_[j]);
  }
  for (std::size_t k = leading_count_; k-- > 0;) {
    const bool same_as_next = k + 1 < leading_count_ && sorted_scores_[k + 1] == sorted_scores_[k];
    same_score_end_[k] = static_cast<std::uint16_t>(same_as_next ? same_score_end_[k + 1] : k + 1);
  }
}

// The best way into state to, which a live previous state leads to, as (previous +
// transition) + emission: the best score, and among equal scores the greatest state; when
// every score is -inf (all tie), the greatest live state.
[[gnu::always_inline]] inline pos_hmm::arrival pos_hmm::arrive(state_id to, double emit) const {
  const std::uint32_t begin = steps_.into_begins[to], end = steps_.into_begins[to + 1];
  if (end - begin <= few_predecessors) return arrive_from_few(to, emit);
  if (leading_count_ > sorted_from) return arrive_by_score(to, emit);
  return arrive_from_leading(&steps_.start_trans[steps_.start_offset[to]], emit);
}

// Through the live states that lead to the start of a word from the best score down. No
// state can do better than its score plus the best transition into to (rounding is
// monotonic): stop once that falls below the best score so far, and skip the rest of a run
// of equal scores once it can only tie and the states left are smaller.
[[gnu::always_inline]] inline pos_hmm::arrival pos_hmm::arrive_by_score(state_id to,
                                                                        double emit) const {
  arrival best{minus_infinity, greatest_live_};
  const double bound = index_.best_trans_into(to);
  const double* const trans = &steps_.start_trans[steps_.start_offset[to]];
  for (std::size_t k = 0; k < leading_count_;) {
    const double previous = sorted_scores_[k];
    const double reachable = previous + bound + emit;
    if (reachable < best.score) break;
    const state_id from = sorted_states_[k];
    if (reachable == best.score && from < best.from) {
      k = same_score_end_[k];
      continue;
    }
    const double score = previous + trans[sorted_columns_[k]] + emit;
    if (beats(score, from, best)) best = {score, from};
    ++k;
  }
  return best;
}

// Through the few states that lead to to (inside a word), in ascending order, those not live
// at -inf: a later state wins a tie.
[[gnu::always_inline]] inline pos_hmm::arrival pos_hmm::arrive_from_few(state_id to,
                                                                        double emit) const {
  double best = minus_infinity;
  state_id from = 0;
  for (std::uint32_t k = steps_.into_begins[to], end = steps_.into_begins[to + 1]; k < end; ++k) {
    const double score = live_score_[steps_.into_states[k]] + steps_.into_trans[k] + emit;
    const bool wins = __builtin_expect_with_probability(score >= best, 1, 0.5);
    from = wins ? steps_.into_states[k] : from;
    best = wins ? score : best;
  }
  return {best, best == minus_infinity ? greatest_live_ : from};
}

// Through the live states that lead to the start of a word, in ascending order, with their
// transitions into the state in trans (a row of steps_.start_trans).
pos_hmm::arrival pos_hmm::arrive_from_leading(const double* trans, double emit) const {
  double best = minus_infinity;
  state_id from = 0;
  for (std::size_t k = 0; k < leading_count_; ++k) {
    const double score = leading_scores_[k] + trans[leading_columns_[k]] + emit;
    const bool wins = __builtin_expect_with_probability(score >= best, 1, 0.5);
    from = wins ? static_cast<state_id>(leading_states_[k]) : from;
    best = wins ? score : best;
  }
  return {best, best == minus_infinity ? greatest_live_ : from};
}

void pos_hmm::arrive_at_starts(picked_states& picked) const {
  if (leading_count_ > sorted_from) {
    for (std::size_t k = 0; k < picked.count; ++k) {
      const arrival best = arrive_by_score(picked.to[k], picked.emits[k]);
      picked.scores[k] = best.score;
      picked.from[k] = best.from;
    }
  } else if (avx2_) {
    arrive_at_starts_avx2(picked);
  } else {
    arrive_at_starts_one_by_one(picked);
  }
}

void pos_hmm::arrive_at_starts_one_by_one(picked_states& picked) const {
  for (std::size_t k = 0; k < picked.count; ++k) {
    const arrival best = arrive_from_leading(&steps_.start_trans[steps_.start_offset[picked.to[k]]],
                                             picked.emits[k]);
    picked.scores[k] = best.score;
    picked.from[k] = best.from;
  }
}

// Eight states at a time (the last four or fewer in one vector), one in each lane of two
// vectors, each trying the live states in ascending order (a later one wins a tie) as
// arrive_from_leading does. A lane's best score is the maximum of its scores (the later one
// on ties), so that the vectors wait on no more than a maximum from one live state to the
// next.
[[gnu::target("avx2")]] void pos_hmm::arrive_at_starts_avx2(picked_states& picked) const {
  const __m256d none = _mm256_set1_pd(minus_infinity);
  const __m256d greatest = _mm256_set1_pd(greatest_live_);
  const double* const trans = steps_.start_trans.data();
  constexpr std::size_t width = 2 * lanes;
  pad_lanes(picked);
  std::size_t k = 0;
  for (; k + lanes < picked.count; k += width) {
    std::array<const double*, width> rows;
    for (std::size_t l = 0; l < width; ++l) rows[l] = trans + steps_.start_offset[picked.to[k + l]];
    const __m256d emits_low = _mm256_loadu_pd(&picked.emits[k]);
    const __m256d emits_high = _mm256_loadu_pd(&picked.emits[k + lanes]);
    __m256d best_low = none, best_high = none;
    __m256d from_low = _mm256_setzero_pd(), from_high = _mm256_setzero_pd();
    for (std::size_t j = 0; j < leading_count_; ++j) {
      const std::int32_t column = leading_columns_[j];
      const __m256d previous = _mm256_set1_pd(leading_scores_[j]);
      const __m256d state = _mm256_set1_pd(leading_states_[j]);
      const __m256d scores_low =
          _mm256_add_pd(_mm256_add_pd(previous, _mm256_setr_pd(rows[0][column], rows[1][column],
                                                               rows[2][column], rows[3][column])),
                        emits_low);
      const __m256d scores_high =
          _mm256_add_pd(_mm256_add_pd(previous, _mm256_setr_pd(rows[4][column], rows[5][column],
                                                               rows[6][column], rows[7][column])),
                        emits_high);
      from_low = _mm256_blendv_pd(from_low, state, _mm256_cmp_pd(scores_low, best_low, _CMP_GE_OQ));
      from_high =
          _mm256_blendv_pd(from_high, state, _mm256_cmp_pd(scores_high, best_high, _CMP_GE_OQ));
      // The second operand on ties, as the later score wins them.
      best_low = _mm256_max_pd(best_low, scores_low);
      best_high = _mm256_max_pd(best_high, scores_high);
    }
    from_low = _mm256_blendv_pd(from_low, greatest, _mm256_cmp_pd(best_low, none, _CMP_EQ_OQ));
    from_high = _mm256_blendv_pd(from_high, greatest, _mm256_cmp_pd(best_high, none, _CMP_EQ_OQ));
    _mm256_storeu_pd(&picked.scores[k], best_low);
    _mm256_storeu_pd(&picked.scores[k + lanes], best_high);
    // The states, whole numbers below 256, narrowed to bytes.
    const __m128i words =
        _mm_packus_epi32(_mm256_cvttpd_epi32(from_low), _mm256_cvttpd_epi32(from_high));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&picked.from[k]), _mm_packus_epi16(words, words));
  }
  // The last four or fewer in one vector.
  if (k < picked.count) {
    std::array<const double*, lanes> rows;
    for (std::size_t l = 0; l < lanes; ++l) rows[l] = trans + steps_.start_offset[picked.to[k + l]];
    const __m256d emits = _mm256_loadu_pd(&picked.emits[k]);
    __m256d best = none, from = _mm256_setzero_pd();
    for (std::size_t j = 0; j < leading_count_; ++j) {
      const std::int32_t column = leading_columns_[j];
      const __m256d scores = _mm256_add_pd(
          _mm256_add_pd(
              _mm256_set1_pd(leading_scores_[j]),
              _mm256_setr_pd(rows[0][column], rows[1][column], rows[2][column], rows[3][column])),
          emits);
      from = _mm256_blendv_pd(from, _mm256_set1_pd(leading_states_[j]),
                              _mm256_cmp_pd(scores, best, _CMP_GE_OQ));
      best = _mm256_max_pd(best, scores);
    }
    from = _mm256_blendv_pd(from, greatest, _mm256_cmp_pd(best, none, _CMP_EQ_OQ));
    _mm256_storeu_pd(&picked.scores[k], best);
    const __m128i doublewords = _mm256_cvttpd_epi32(from);
    const __m128i words = _mm_packus_epi32(doublewords, doublewords);
    const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(&picked.from[k], &bytes, lanes);
  }
}

void pos_hmm::arrive_inside_words(picked_states& picked) const {
  if (avx2_) return arrive_inside_words_avx2(picked);
  for (std::size_t k = 0; k < picked.count; ++k) {
    const arrival best = arrive_from_few(picked.to[k], picked.emits[k]);
    picked.scores[k] = best.score;
    picked.from[k] = best.from;
  }
}

// Four states at a time, one in each lane, each trying its predecessors in ascending order
// as arrive_from_few does; the missing ones score -inf and win only where all do.
[[gnu::target("avx2")]] void pos_hmm::arrive_inside_words_avx2(picked_states& picked) const {
  const __m256d every_lane = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const __m256d none = _mm256_set1_pd(minus_infinity);
  const __m256d greatest = _mm256_set1_pd(greatest_live_);
  pad_lanes(picked);
  constexpr std::size_t slots = few_predecessors;
  for (std::size_t k = 0; k < picked.count; k += lanes) {
    const std::array<std::size_t, lanes> first = {picked.to[k] * slots, picked.to[k + 1] * slots,
                                                  picked.to[k + 2] * slots,
                                                  picked.to[k + 3] * slots};
    const __m256d emits = _mm256_loadu_pd(&picked.emits[k]);
    __m256d best = none;
    __m256d from = _mm256_setzero_pd();
    for (std::size_t q = 0; q < steps_.most_few; ++q) {
      const std::int32_t* const from_states = steps_.into_few_states.data() + q;
      const double* const from_trans = steps_.into_few_trans.data() + q;
      const __m128i states = _mm_setr_epi32(from_states[first[0]], from_states[first[1]],
                                            from_states[first[2]], from_states[first[3]]);
      const __m256d live =
          _mm256_mask_i32gather_pd(_mm256_setzero_pd(), live_score_.data(), states, every_lane, 8);
      const __m256d transitions = _mm256_setr_pd(from_trans[first[0]], from_trans[first[1]],
                                                 from_trans[first[2]], from_trans[first[3]]);
      const __m256d scores = _mm256_add_pd(_mm256_add_pd(live, transitions), emits);
      from = _mm256_blendv_pd(from, _mm256_cvtepi32_pd(states),
                              _mm256_cmp_pd(scores, best, _CMP_GE_OQ));
      best = _mm256_max_pd(best, scores);  // the second operand on ties
    }
    from = _mm256_blendv_pd(from, greatest, _mm256_cmp_pd(best, none, _CMP_EQ_OQ));
    _mm256_storeu_pd(&picked.scores[k], best);
    // The states, whole numbers below 256, narrowed to bytes.
    const __m128i doublewords = _mm256_cvttpd_epi32(from);
    const __m128i words = _mm_packus_epi32(doublewords, doublewords);
    const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(&picked.from[k], &bytes, lanes);
  }
}

std::size_t pos_hmm::pick_states(const han_char& info, picked_states& starts,
                                 picked_states& insides) const {
  if (avx512_) return pick_states_avx512(info, starts, insides);
  if (avx2_) return pick_states_avx2(info, starts, insides);
  return pick_states_one_by_one(info, starts, insides);
}

// Written without branches on the states.
std::size_t pos_hmm::pick_states_one_by_one(const han_char& info, picked_states& starts,
                                            picked_states& insides) const {
  const state_id* const states = hmm_.char_states.data() + info.states_begin;
  const double* const emits = hmm_.char_state_emits.data() + info.states_begin;
  std::size_t count = 0, starts_count = 0, insides_count = 0;
  const std::uint8_t* const starts_word = steps_.starts_word.data();
  for (std::size_t i = 0; i < info.states_count; ++i) {
    const state_id to = states[i];
    const double emit = emits[i];
    const std::size_t is_expected = expected(to);
    const std::size_t is_start = starts_word[to];
    starts.to[starts_count] = to;
    starts.emits[starts_count] = emit;
    starts.slot[starts_count] = static_cast<std::uint8_t>(count);
    insides.to[insides_count] = to;
    insides.emits[insides_count] = emit;
    insides.slot[insides_count] = static_cast<std::uint8_t>(count);
    starts_count += is_expected & is_start;
    insides_count += is_expected & (is_start ^ 1);
    count += is_expected;
  }
  starts.count = starts_count;
  insides.count = insides_count;
  return count;
}

// Tells which of 32 states are picked and which start a word with a few vector instructions,
// then packs them eight at a time (see pack_eight), without branches on the states.
[[gnu::target("avx2,bmi,popcnt")]] std::size_t pos_hmm::pick_states_avx2(
    const han_char& info, picked_states& starts, picked_states& insides) const {
  const __m256i expected = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(expected_.data()));
  const __m256i starting =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(steps_.starts_word_bits.data()));
  constexpr std::size_t width = 32;
  std::size_t count = 0, starts_count = 0, insides_count = 0;
  state_chunk chunk;
  for (std::size_t i = 0; i < info.states_count; i += width) {
    const std::size_t left = info.states_count - i;
    read_chunk(hmm_, info.states_begin + i, left, expected, starting, chunk);
    const std::uint32_t picked = chunk.picked, starts_here = chunk.starts_word;
    const double* const chunk_emits = chunk.emits;
    for (std::size_t g = 0; g < std::min(left, width); g += 8) {
      const unsigned picked8 = (picked >> g) & 0xFF, starts8 = (starts_here >> g) & 0xFF;
      const __m128i states8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&chunk.states[g]));
      // Where each picked state's cell goes: the picked states before it.
      const __m128i slots8 =
          _mm_add_epi8(_mm_cvtsi64_si128(static_cast<long long>(bits_below[picked8])),
                       _mm_set1_epi8(static_cast<char>(count)));
      starts_count +=
          pack_eight(states8, chunk_emits + g, slots8, picked8 & starts8, &starts.to[starts_count],
                     &starts.emits[starts_count], &starts.slot[starts_count]);
      insides_count += pack_eight(states8, chunk_emits + g, slots8, picked8 & ~starts8 & 0xFF,
                                  &insides.to[insides_count], &insides.emits[insides_count],
                                  &insides.slot[insides_count]);
      count += std::popcount(picked8);
    }
  }
  starts.count = starts_count;
  insides.count = insides_count;
  return count;
}

// As pick_states_avx2 tells the states, then packs the states, slots and emissions of each
// kind with AVX-512's compress, 32 bytes or eight doubles at a time.
[[gnu::target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,popcnt")]] std::size_t
pos_hmm::pick_states_avx512(const han_char& info, picked_states& starts,
                            picked_states& insides) const {
  const __m256i expected = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(expected_.data()));
  const __m256i starting =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(steps_.starts_word_bits.data()));
  const __m256i places =
      _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                       22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  // The first n bytes of a vector, for storing n packed bytes.
  const auto first = [](unsigned n) { return static_cast<__mmask32>((std::uint64_t{1} << n) - 1); };
  constexpr std::size_t width = 32;
  std::size_t count = 0, starts_count = 0, insides_count = 0;
  state_chunk chunk;
  for (std::size_t i = 0; i < info.states_count; i += width) {
    const std::size_t left = info.states_count - i;
    read_chunk(hmm_, info.states_begin + i, left, expected, starting, chunk);
    const std::uint32_t picked = chunk.picked, starts_here = chunk.starts_word;
    const double* const chunk_emits = chunk.emits;
    const __m256i states = _mm256_load_si256(reinterpret_cast<const __m256i*>(chunk.states.data()));
    const std::uint32_t to_starts = picked & starts_here, to_insides = picked & ~starts_here;
    // Where each picked state's cell goes: count, count + 1, ... spread over the picked.
    const __m256i slots = _mm256_maskz_expand_epi8(
        picked, _mm256_add_epi8(places, _mm256_set1_epi8(static_cast<char>(count))));
    const auto starts_here_count = static_cast<unsigned>(std::popcount(to_starts));
    const auto insides_here_count = static_cast<unsigned>(std::popcount(to_insides));
    _mm256_mask_storeu_epi8(&starts.to[starts_count], first(starts_here_count),
                            _mm256_maskz_compress_epi8(to_starts, states));
    _mm256_mask_storeu_epi8(&starts.slot[starts_count], first(starts_here_count),
                            _mm256_maskz_compress_epi8(to_starts, slots));
    _mm256_mask_storeu_epi8(&insides.to[insides_count], first(insides_here_count),
                            _mm256_maskz_compress_epi8(to_insides, states));
    _mm256_mask_storeu_epi8(&insides.slot[insides_count], first(insides_here_count),
                            _mm256_maskz_compress_epi8(to_insides, slots));
    // The emissions eight at a time; each store writes eight, which the arrays have room for.
    for (std::size_t g = 0; g < std::min(left, width); g += 8) {
      const __m512d emits8 = _mm512_loadu_pd(chunk_emits + g);
      const auto starts8 = static_cast<__mmask8>(to_starts >> g);
      const auto insides8 = static_cast<__mmask8>(to_insides >> g);
      _mm512_storeu_pd(&starts.emits[starts_count], _mm512_maskz_compress_pd(starts8, emits8));
      _mm512_storeu_pd(&insides.emits[insides_count], _mm512_maskz_compress_pd(insides8, emits8));
      starts_count += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(starts8)));
      insides_count += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(insides8)));
    }
    count += static_cast<std::size_t>(std::popcount(picked));
  }
  starts.count = starts_count;
  insides.count = insides_count;
  return count;
}

// One character after the first. Its candidate states are those the model allows it that
// a live previous state leads to; failing those, every state a live previous state leads
// to; when no previous state leads anywhere, every state.
void pos_hmm::next_step(char32_t c) {
  const han_char& info = hmm_.han_chars[c - model_format::first_han];
  index_previous();
  cur_.clear();
  if (!any_live_) {
    every_state_plainly(info);
    state_id* const row_from = rows_.emplace_back().from.data();
    for (const cell& c : cur_) row_from[c.state] = c.from;
    return;
  }
  // The states that start a word apart from the others, to be tried together.
  picked_states starts, insides;
  const std::size_t count = pick_states(info, starts, insides);
  if (starts.count > 0) arrive_at_starts(starts);
  if (insides.count > 0) arrive_inside_words(insides);
  // Written last: a store into a cell could be to any of the tables read above (a state is
  // a byte), which would have to be read again after each. With the cells, the row of where
  // each state came from, last in rows_ for keep_row.
  cur_.resize(count);
  cell* const cells = cur_.data();
  state_id* const row_from = rows_.emplace_back().from.data();
  for (const picked_states* picked : {&starts, &insides}) {
    for (std::size_t k = 0; k < picked->count; ++k) {
      const state_id to = picked->to[k], from = picked->from[k];
      cell& c = cells[picked->slot[k]];
      c.score = picked->scores[k];
      // The row's byte between the cell's two: joined into one store, they took more
      // instructions to put together than they saved.
      c.state = to;
      row_from[to] = from;
      c.from = from;
    }
  }
  if (count == 0) {
    for (std::size_t s = 0; s < state_count; ++s) {
      const auto to = static_cast<state_id>(s);
      if (!expected(to)) continue;
      const arrival best = arrive(to, emit(to, info));
      cur_.push_back({best.score, to, best.from});
      row_from[to] = best.from;
    }
  }
}

// Every state, scored against every previous state; only for when none of those leads
// anywhere. The greatest previous state wins when all scores are -inf.
void pos_hmm::every_state_plainly(const han_char& info) {
  for (std::size_t s = 0; s < state_count; ++s) {
    const auto to = static_cast<state_id>(s);
    const double e = emit(to, info);
    arrival best{minus_infinity, prev_.back().state};
    for (const cell& prev : prev_) {
      const double score = prev.score + hmm_.trans[prev.state * state_count + to] + e;
      if (beats(score, prev.state, best)) best = {score, prev.state};
    }
    cur_.push_back({best.score, to, best.from});
  }
}

void pos_hmm::best_states(std::string_view text, state_sink sink) {
  if (text.empty() || text.size() > remembered_run{}.text.size()) return search(text, sink);
  remembered_run* const pair =
      remembered_[XXH3_64bits(text.data(), text.size()) >> (64 - remembered_bits_)].runs.data();
  const std::size_t count = text.size() / 3;  // every character takes three bytes
  for (const remembered_run* run = pair; run != pair + 2; ++run) {
    if (std::string_view(run->text.data(), run->bytes) == text) {
      for (std::size_t k = 0; k < count; ++k) sink(run->states[k]);
      return;
    }
  }
  remembered_run found{};
  std::size_t k = 0;
  search(text, [&](state_id state) {
    found.states[k++] = state;
    sink(state);
  });
  found.bytes = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), found.text.begin());
  pair[1] = pair[0];
  pair[0] = found;
}

void pos_hmm::search(std::string_view text, state_sink sink) {
  rows_.clear();
  runs_.clear();
  newest_ = handed_ = 0;
  if (text.empty()) return;
  // How many characters the window may hold before looking for fixed states again: twice
  // what it kept the last time, so that looking costs little per character.
  constexpr std::size_t least_window = 32;
  std::size_t look_at = least_window;
  std::size_t i = 0;
  // The model's records of the characters are read from memory a few characters ahead of
  // the steps that need them, and their states a few less ahead.
  std::size_t records_at = 0, states_at = 0;
  for (int k = 0; k < records_ahead && records_at < text.size(); ++k) fetch_char(text, records_at);
  for (int k = 0; k <= states_ahead && states_at < text.size(); ++k) fetch_states(text, states_at);
  const auto first = next_han(text, i);
  first_step(first);
  while (i < text.size()) {
    if (records_at < text.size()) fetch_char(text, records_at);
    if (states_at < text.size()) fetch_states(text, states_at);
    const auto c = next_han(text, i);
    next_step(c);
    ++newest_;
    keep_row();
    std::swap(prev_, cur_);
    if (newest_ + 1 - handed_ >= look_at) {
      hand_out_fixed(sink);
      look_at = std::max(least_window, 2 * (newest_ + 1 - handed_));
    }
  }
  // The best last state: the greater on ties (cells are in ascending order of state).
  double best = minus_infinity;
  state_id last = prev_.front().state;
  for (const cell& c : prev_) {
    // Chosen with a mask, not a branch: which cell wins is as good as random.
    const std::uint32_t wins = c.score >= best ? ~std::uint32_t{0} : 0;
    last = static_cast<state_id>(last ^ ((last ^ c.state) & wins));
    best = std::max(best, c.score);
  }
  hand_out_path(newest_, last, sink);
}

// Keeps the row of where each state of the newest character came from, which next_step
// wrote last in rows_, unless its character before is handed out already. When the
// character before has the same states from the same states, the row is counted, not kept
// again.
void pos_hmm::keep_row() {
  if (newest_ <= handed_) return rows_.pop_back();
  const cell* const cells = cur_.data();
  const std::size_t count = cur_.size();
  if (!runs_.empty() && prev_.size() == count) {
    const cell* const before = prev_.data();
    std::size_t k = 0;
    while (k < count && cells[k].state == before[k].state && cells[k].from == before[k].from) ++k;
    if (k == count) {
      rows_.pop_back();
      ++runs_.back().count;
      return;
    }
  }
  runs_.push_back({static_cast<std::uint32_t>(rows_.size() - 1), 1});
}

// Calls visit(step, row) for each character not handed out from the newest back, with the
// row of where its states came from, for as long as visit returns true.
template <typename Visit>
void pos_hmm::walk_back(Visit visit) const {
  std::size_t step = newest_;
  for (std::size_t r = runs_.size(); r-- > 0;) {
    const row& from = rows_[runs_[r].row];
    for (std::uint32_t k = 0; k < runs_[r].count; ++k, --step) {
      if (!visit(step, from)) return;
    }
  }
}

// Hands out the states that later characters can no longer change: those up to the latest
// character that every state of the newest character comes back through in one and the
// same state. Then forgets the rows it no longer needs.
void pos_hmm::hand_out_fixed(state_sink sink) {
  using state_set = std::array<std::uint64_t, state_count / 64>;
  const auto size = [](const state_set& set) {
    int n = 0;
    for (const std::uint64_t word : set) n += std::popcount(word);
    return n;
  };
  state_set reached{};
  for (const cell& c : prev_) reached[c.state / 64] |= std::uint64_t{1} << (c.state % 64);
  std::size_t fixed = newest_;
  if (size(reached) > 1) {
    walk_back([&](std::size_t step, const row& from) {
      state_set before{};
      for (std::size_t w = 0; w < reached.size(); ++w) {
        for (std::uint64_t bits = reached[w]; bits != 0; bits &= bits - 1) {
          const state_id s = from[w * 64 + std::countr_zero(bits)];
          before[s / 64] |= std::uint64_t{1} << (s % 64);
        }
      }
      reached = before;
      fixed = step - 1;
      return size(reached) > 1;
    });
    if (size(reached) > 1) return;
  }
  state_id state = 0;
  for (std::size_t w = 0; w < reached.size(); ++w) {
    if (reached[w] != 0) state = static_cast<state_id>(w * 64 + std::countr_zero(reached[w]));
  }
  hand_out_path(fixed, state, sink);
  forget_rows();
}

// Hands out, in order, the states of the characters not yet handed out up to step, whose
// state is state.
void pos_hmm::hand_out_path(std::size_t step, state_id state, state_sink sink) {
  if (step < handed_) return;
  // The state of character at goes to path_[at - handed_], from the last back.
  path_.resize(step + 1 - handed_);
  path_.back() = state;
  walk_back([&](std::size_t at, const row& from) {
    if (at <= step) path_[at - 1 - handed_] = state = from[state];
    return at - 1 > handed_;
  });
  for (const state_id s : path_) sink(s);
  handed_ = step + 1;
}

// Drops the rows of the characters whose character before is handed out, and the rows no
// run uses any more.
void pos_hmm::forget_rows() {
  std::size_t kept = 0;
  for (const row_run& run : runs_) kept += run.count;
  const std::size_t needed = newest_ - std::min(newest_, handed_);
  std::size_t drop = kept - needed;
  std::size_t whole = 0;
  for (; whole < runs_.size() && runs_[whole].count <= drop; ++whole) drop -= runs_[whole].count;
  runs_.erase(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(whole));
  if (runs_.empty()) {
    rows_.clear();
    return;
  }
  runs_.front().count -= static_cast<std::uint32_t>(drop);
  const std::uint32_t first_row = runs_.front().row;
  rows_.erase(rows_.begin(), rows_.begin() + first_row);
  for (row_run& run : runs_) run.row -= first_row;
}

}  // namespace molan
