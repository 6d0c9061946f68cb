#include "analysis/frequency_analysis.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "analysis/text_count.h"
#include "files/encoding_detection.h"
#include "files/text_file.h"

namespace molan {
namespace {

// The size of the file source names, as far as it can be told before reading; 0 for none.
std::size_t expected_size(const text_source& source) {
  if (!source.path) return 0;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(*source.path, error);
  return error ? 0 : static_cast<std::size_t>(size);
}

// Reports the cutting of a decoded text on meter as file_size bytes of work, piece by piece
// from any thread, and stops the work when the meter is cancelled.
piece_done cut_progress(progress_meter* meter, std::size_t file_size, std::size_t text_size) {
  if (!meter) return {};
  auto cut = std::make_shared<std::atomic<std::size_t>>(0);
  // The file bytes that the first `bytes` decoded bytes stand for; the product takes 128
  // bits, since both sizes may pass 4 GiB.
  const auto scaled = [=](std::size_t bytes) {
    return static_cast<std::size_t>(static_cast<unsigned __int128>(file_size) * bytes /
                                    std::max<std::size_t>(1, text_size));
  };
  return [=](std::size_t piece) {
    // Each piece adds the difference of two scaled bounds, so the pieces add up exactly.
    const std::size_t before = cut->fetch_add(piece);
    meter->done() += scaled(before + piece) - scaled(before);
    meter->check_cancelled();
  };
}

// Each of counts as a text's count, with stop_words left out, their sum added to total, when
// given, on the way. For many texts, threads each handle a run of consecutive texts, and the
// sums of the runs are added in order, which keeps the order of first occurrence.
std::vector<text_count> with_totals(std::vector<word_counts> counts, const stop_set& stop_words,
                                    unsigned threads, word_counts* total) {
  std::vector<text_count> texts(counts.size());
  const std::size_t runs = std::clamp<std::size_t>(counts.size() / 8, 1, threads);
  std::vector<word_counts> sums(runs);
  const auto add_run = [&](std::size_t run) {
    const std::size_t begin = counts.size() * run / runs, end = counts.size() * (run + 1) / runs;
    for (std::size_t i = begin; i < end; ++i) {
      texts[i].tokens = counts[i].kept_total();
      if (!stop_words.empty()) counts[i].remove(stop_words);
      texts[i].counts = std::move(counts[i]);
      // One run adds straight into the total.
      if (runs > 1) {
        sums[run].merge(texts[i].counts);
      } else if (total) {
        total->merge(texts[i].counts);
      }
    }
  };
  {
    std::vector<std::jthread> workers;
    for (std::size_t run = 1; run < runs; ++run) workers.emplace_back(add_run, run);
    add_run(0);
  }
  if (runs > 1) {
    for (const word_counts& sum : sums) total->merge(sum);
  }
  return texts;
}

void check_cancelled(const progress_meter* meter) {
  if (meter) meter->check_cancelled();
}

}  // namespace

source_text read_source(const text_source& source) {
  if (source.encoding != auto_encoding || !source.path || source.path->empty()) {
    return {source, read_text_file(source.path, source.encoding)};
  }
  const detected_encoding how = detect_file_encoding(*source.path);
  text_source detected = source;
  detected.encoding = how.label;
  std::string text = read_text_file(source.path, detected.encoding, how.skip);
  return {std::move(detected), std::move(text)};
}

frequency_analysis::frequency_analysis(std::shared_ptr<const model> segmentation_model,
                                       analysis_settings settings)
    : model_(std::move(segmentation_model)), settings_(settings) {}

void frequency_analysis::add_texts(const std::vector<text_source>& sources, progress_meter* meter,
                                   std::vector<skipped_text>* skipped) {
  std::vector<std::size_t> sizes;
  for (const text_source& source : sources) sizes.push_back(expected_size(source));
  if (meter) {
    for (std::size_t size : sizes) meter->add_total(2 * size);
  }
  check_cancelled(meter);

  // Each file is read and decoded on one of the threads; a failure stays with its file.
  // When the texts need not be kept, files too large to keep whole are counted a block at
  // a time instead, one after another, each on all the threads; so is a lone file of more
  // than a first block, whose counting then starts before it is read.
  const auto in_blocks = [&](std::size_t i) {
    return !settings_.keep_texts && sources[i].path &&
           (sizes[i] > 2 * settings_.block_size ||
            (sources.size() == 1 && sizes[i] > first_block_size()));
  };
  std::vector<std::optional<source_text>> read(sources.size());
  std::vector<std::optional<word_counts>> counted_in_blocks(sources.size());
  std::vector<text_source> told = sources;  // with the labels detected for auto_encoding
  std::vector<std::exception_ptr> failures(sources.size());
  std::atomic<std::size_t> next = 0;
  const auto work = [&] {
    for (std::size_t i; (i = next++) < sources.size();) {
      if (in_blocks(i)) continue;
      try {
        check_cancelled(meter);
        read[i] = read_source(sources[i]);
        if (meter) meter->done() += sizes[i];
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  {
    std::vector<std::jthread> workers;
    for (unsigned t = 1; t < std::min<std::size_t>(settings_.threads, sources.size()); ++t) {
      workers.emplace_back(work);
    }
    work();
  }
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (!in_blocks(i)) continue;
    try {
      check_cancelled(meter);
      counted_in_blocks[i] = count_in_blocks(told[i], sizes[i], meter);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  }
  check_cancelled(meter);
  std::vector<std::size_t> kept;  // the indices of the sources that were read
  std::vector<skipped_text> left_out;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (!failures[i]) {
      kept.push_back(i);
      continue;
    }
    if (!skipped) std::rethrow_exception(failures[i]);
    try {
      std::rethrow_exception(failures[i]);
    } catch (const read_error& e) {
      left_out.push_back({sources[i], e.what()});
      if (meter && !in_blocks(i)) meter->done() += 2 * sizes[i];
    }
  }

  const std::size_t first_new = texts_.size();
  try {
    std::vector<std::string_view> texts;
    std::vector<piece_done> progress;
    for (std::size_t i : kept) {
      if (counted_in_blocks[i]) {
        texts_.push_back({told[i], {}});
        continue;
      }
      const std::string& text = texts_.emplace_back(std::move(*read[i])).text;
      texts.push_back(text);
      progress.push_back(cut_progress(meter, sizes[i], text.size()));
    }
    std::vector<word_counts> counted_whole =
        count_texts(*model_, texts, settings_.threads, [&](std::size_t text, std::size_t bytes) {
          if (progress[text]) progress[text](bytes);
        });
    std::vector<word_counts> counts;
    auto whole = counted_whole.begin();
    for (std::size_t i : kept) {
      counts.push_back(counted_in_blocks[i] ? std::move(*counted_in_blocks[i])
                                            : std::move(*whole++));
    }
    // A text counted alone is the total, which then needs no copy until more are added.
    const bool alone = text_counts_.empty() && counts.size() == 1;
    if (total_is_first_text_) counts_ = text_counts_.front().counts;
    total_is_first_text_ = false;
    std::vector<text_count> added =
        with_totals(std::move(counts), stop_words_, settings_.threads, alone ? nullptr : &counts_);
    for (text_count& count : added) {
      token_total_ += count.tokens;
      text_counts_.push_back(std::move(count));
    }
    total_is_first_text_ = alone;
  } catch (...) {
    texts_.resize(first_new);
    throw;
  }
  if (skipped) skipped->insert(skipped->end(), left_out.begin(), left_out.end());
}

word_counts frequency_analysis::count_in_blocks(text_source& source, std::size_t size,
                                                progress_meter* meter) {
  word_counts counts;
  std::size_t reported = 0;  // of the file's size, for reading and again for cutting
  try {
    std::size_t skip = 0;
    if (source.encoding == auto_encoding) {
      detected_encoding how = detect_file_encoding(*source.path);
      source.encoding = std::move(how.label);
      skip = how.skip;
    }
    // The first blocks are small, so that counting starts soon, and grow to block_size.
    const auto read = [&](const text_block_sink& on_text) {
      read_text_file_in_blocks(*source.path, source.encoding, settings_.block_size, on_text, skip,
                               first_block_size());
    };
    block_counter counter(*model_, settings_.threads, counts,
                          [&](std::string_view word) { return words_.keep(word); });
    const auto count_block = [&](std::string& text, std::size_t bytes_read) {
      const std::size_t bytes = std::min(bytes_read, size) - reported;
      reported += bytes;
      if (meter) meter->done() += bytes;
      counter.add(text, cut_progress(meter, bytes, text.size()));
    };
    // With more than one thread, the counter's threads cut while the next block is read.
    read(count_block);
    counter.finish();
  } catch (const read_error&) {
    // A file left out for it still ends its share of the progress.
    if (meter) meter->done() += 2 * (size - reported);
    throw;
  }
  if (meter) meter->done() += 2 * (size - reported);
  return counts;
}

partial_counts frequency_analysis::partial() const {
  partial_counts partial(model_->checksum());
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    const text_source& source = texts_[i].source;
    partial.add_file(source.path ? source.path->string() : std::string(), text_counts_[i].counts,
                     text_counts_[i].tokens);
  }
  return partial;
}

void frequency_analysis::add_stop_words(const text_source& source, progress_meter* meter) {
  const std::size_t size = expected_size(source);
  if (meter) meter->add_total(2 * size);
  check_cancelled(meter);
  stop_texts_.push_back(read_source(source).text);
  try {
    if (meter) meter->done() += size;
    const std::string& text = stop_texts_.back();
    const stop_set stop_words =
        stop_words_of(*model_, text, cut_progress(meter, size, text.size()));
    stop_words_.insert(stop_words.begin(), stop_words.end());
    counts_.remove(stop_words);
    for (text_count& count : text_counts_) count.counts.remove(stop_words);
  } catch (...) {
    stop_texts_.pop_back();
    throw;
  }
}

}  // namespace molan
