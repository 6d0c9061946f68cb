// Speed with a user dictionary of 20,000 entries: loading the model with and without it,
// and cutting with and without it.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "corpus.h"
#include "segmenter/model.h"
#include "segmenter/segmenter.h"

namespace {

constexpr std::size_t entry_count = 20000;

// A user dictionary of pairs of consecutive ideograph words of a corpus: every other entry
// with a frequency and a tag, the others with neither, so that their frequencies are
// suggested on loading. Removed at exit.
class bench_dictionary {
 public:
  explicit bench_dictionary(const std::string& corpus)
      : path_(std::filesystem::temp_directory_path() /
              ("molan-user-dict-bench-" + corpus + "-" + std::to_string(::getpid()) + ".txt")) {
    const molan::model m = molan::model::load(molan::model::default_path());
    std::vector<std::string> words;
    std::set<std::string> seen;
    std::string_view previous;
    molan::segmenter(m).cut(molan::bench::corpus(corpus), [&](const molan::token& t) {
      const bool ideographs = t.word.size() >= 6 && static_cast<unsigned char>(t.word[0]) >= 0xE4;
      if (ideographs && !previous.empty() && words.size() < entry_count) {
        std::string pair = std::string(previous) + std::string(t.word);
        if (seen.insert(pair).second) words.push_back(std::move(pair));
      }
      previous = ideographs ? t.word : std::string_view();
    });
    std::ofstream out(path_, std::ios::binary);
    for (std::size_t i = 0; i < words.size(); ++i) {
      out << words[i] << (i % 2 == 0 ? " 20 nz\n" : "\n");
    }
    entries_ = words.size();
  }
  ~bench_dictionary() { std::filesystem::remove(path_); }

  const std::filesystem::path& path() const { return path_; }
  std::size_t entries() const { return entries_; }

 private:
  std::filesystem::path path_;
  std::size_t entries_ = 0;
};

// From the prose itself, so that every entry occurs in the text cut.
const bench_dictionary& dictionary() {
  static const bench_dictionary d("prose");
  return d;
}

// From other manual pages than the prose's, as a researcher's dictionary of the field's terms
// would be: about a quarter of its entries occur in the prose.
const bench_dictionary& field_dictionary() {
  static const bench_dictionary d("field");
  return d;
}

// The bench dictionary's words, each with the frequency 0: a word of frequency 0 is never a
// candidate of the route, so the cut stays as it was, but the trie holds the same words and
// the route walks as deep into it. Cutting with it measures what 20,000 user words cost the
// machinery (the trie with the user's words, the route's way through it) apart from the
// longer words that the entries bring when they can be cut. Removed at exit.
class same_cut_dictionary {
 public:
  same_cut_dictionary()
      : path_(std::filesystem::temp_directory_path() /
              ("molan-user-dict-bench-same-" + std::to_string(::getpid()) + ".txt")) {
    std::ifstream in(dictionary().path(), std::ios::binary);
    std::ofstream out(path_, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      out << line.substr(0, line.find(' ')) << " 0\n";
    }
  }
  ~same_cut_dictionary() { std::filesystem::remove(path_); }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// One entry, 鹦鹉螺号潜艇, that the prose never holds: cutting with it measures what user words
// cost by being there at all (the other trie and tables), apart from any they bring into the
// route's way. Removed at exit.
class one_word_dictionary {
 public:
  one_word_dictionary()
      : path_(std::filesystem::temp_directory_path() /
              ("molan-user-dict-bench-one-" + std::to_string(::getpid()) + ".txt")) {
    std::ofstream(path_, std::ios::binary) << "鹦鹉螺号潜艇 20 nz\n";
  }
  ~one_word_dictionary() { std::filesystem::remove(path_); }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

enum class user_dict { none, same_cut, one_word, bench, field };

// The model, with the user dictionary given.
const molan::model& shared_model(user_dict which) {
  static const molan::model plain = molan::model::load(molan::model::default_path());
  static const molan::model with_user = molan::model::load(
      molan::model::default_path(), std::vector<std::filesystem::path>{dictionary().path()});
  static const same_cut_dictionary same_cut;
  static const molan::model with_same_cut = molan::model::load(
      molan::model::default_path(), std::vector<std::filesystem::path>{same_cut.path()});
  static const molan::model with_field = molan::model::load(
      molan::model::default_path(), std::vector<std::filesystem::path>{field_dictionary().path()});
  static const one_word_dictionary one_word;
  static const molan::model with_one_word = molan::model::load(
      molan::model::default_path(), std::vector<std::filesystem::path>{one_word.path()});
  switch (which) {
    case user_dict::none:
      return plain;
    case user_dict::one_word:
      return with_one_word;
    case user_dict::field:
      return with_field;
    case user_dict::same_cut:
      return with_same_cut;
    case user_dict::bench:
      break;
  }
  return with_user;
}

// Loading the model with the dictionary that given gives, or with none.
void BM_model_load(benchmark::State& state, const bench_dictionary& (*given)()) {
  std::vector<std::filesystem::path> paths;
  if (given) paths.push_back(given().path());
  for (auto _ : state) {
    benchmark::DoNotOptimize(molan::model::load(molan::model::default_path(), paths));
  }
  state.counters["entries"] = static_cast<double>(given ? given().entries() : 0);
}
BENCHMARK_CAPTURE(BM_model_load, plain, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_model_load, user_dict, dictionary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_model_load, field_dict, field_dictionary)->Unit(benchmark::kMillisecond);

void BM_cut(benchmark::State& state, const char* corpus, user_dict which) {
  const std::string& text = molan::bench::corpus(corpus);
  molan::segmenter cutter(shared_model(which));
  for (auto _ : state) {
    std::size_t tokens = 0;
    cutter.cut(text, [&](const molan::token&) { ++tokens; });
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_cut, prose_plain, "prose", user_dict::none)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_cut, prose_user_dict, "prose", user_dict::bench)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_cut, prose_user_dict_same_cut, "prose", user_dict::same_cut)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_cut, poems_plain, "poems", user_dict::none)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_cut, poems_user_dict, "poems", user_dict::bench)
    ->Unit(benchmark::kMillisecond);

// The CPU time of this thread, in seconds.
double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Cutting with and without the bench dictionary in turn, so that both cuts of a pair meet the
// same load on a shared machine: user_over_plain is the median of the pairs' ratios of CPU
// time, steadier than the ratio of two benchmarks run one after the other.
void BM_cut_ratio(benchmark::State& state, const char* corpus, user_dict which) {
  const std::string& text = molan::bench::corpus(corpus);
  molan::segmenter plain(shared_model(user_dict::none));
  molan::segmenter with_user(shared_model(which));
  const auto cut_seconds = [&](molan::segmenter& cutter) {
    const double start = thread_seconds();
    std::size_t tokens = 0;
    cutter.cut(text, [&](const molan::token&) { ++tokens; });
    benchmark::DoNotOptimize(tokens);
    return thread_seconds() - start;
  };
  std::vector<double> ratios;
  for (auto _ : state) {
    // Each goes first every other time, so that neither gains from the other's warm caches.
    const bool plain_first = ratios.size() % 2 == 0;
    const double first = cut_seconds(plain_first ? plain : with_user);
    const double second = cut_seconds(plain_first ? with_user : plain);
    ratios.push_back(plain_first ? second / first : first / second);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["user_over_plain"] = ratios[ratios.size() / 2];
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * text.size()));
}
BENCHMARK_CAPTURE(BM_cut_ratio, prose, "prose", user_dict::bench)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_cut_ratio, prose_same_cut, "prose", user_dict::same_cut)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_cut_ratio, prose_field, "prose", user_dict::field)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_cut_ratio, prose_one_word, "prose", user_dict::one_word)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_cut_ratio, poems, "poems", user_dict::bench)->Unit(benchmark::kMillisecond);

}  // namespace
