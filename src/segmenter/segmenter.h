// Cutting a text into words and tagging each word with a part of speech.
//
// The text is split into runs of word characters (ideographs, ASCII letters and digits,
// + # & . _) and single other characters (CR LF stays one piece). A run is cut along the
// dictionary's most probable route; characters the route leaves single and that do not
// form a dictionary word together go to the part-of-speech HMM (ideographs) or are taken
// as numbers ("m") and Latin words ("eng"). Everything else is tagged "x".
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "absl/functional/function_ref.h"
#include "segmenter/model.h"
#include "segmenter/pos_hmm.h"
#include "segmenter/route.h"

namespace molan {

// One cut word: a view into the text that was cut, and its tag.
struct token {
  std::string_view word;
  tag_id tag;
  // The word's id (model::find_word) when it was cut as a dictionary word of several
  // characters, whose tag is then the dictionary's; else no_word. Equal words may come
  // with and without an id.
  std::uint32_t word_id = double_array::no_word;
};

using token_sink = absl::FunctionRef<void(const token&)>;

// Cuts texts with one model, reusing scratch space between calls; one per thread. Never
// fails: any byte string is cut, invalid UTF-8 bytes becoming tokens of their own.
class segmenter {
 public:
  // For about text_bytes bytes of text in all, which sizes its scratch space.
  explicit segmenter(const model& m, std::size_t text_bytes = pos_hmm::whole_table)
      : model_(m), routes_(m), hmm_(m, pos_hmm::instructions::widest, text_bytes) {}

  // Hands every token of text to sink, in text order.
  void cut(std::string_view text, token_sink sink);

 private:
  void cut_run(std::string_view run, token_sink sink);
  void cut_singles(std::string_view run, std::span<const route_step> steps, std::size_t begin,
                   std::size_t end, token_sink sink);
  void cut_unknown(std::string_view text, token_sink sink);
  void cut_ideographs(std::string_view text, token_sink sink);

  const model& model_;
  route_finder routes_;
  pos_hmm hmm_;
  std::vector<std::uint32_t> starts_;  // byte offsets of the characters of a run
};

}  // namespace molan
