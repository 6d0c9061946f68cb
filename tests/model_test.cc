// Building, loading and checking the segmenter's model file.
#include "segmenter/model.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "segmenter/model_builder.h"
#include "segmenter/search_index.h"
#include "segmenter/segmenter.h"
#include "test_support.h"

namespace molan {
namespace {

// A copy of a model file with its payload changed by edit and its checksum made valid
// again: damage that only the checks of the tables themselves can find.
template <typename Edit>
std::string edited(std::string file, Edit edit) {
  model_format::header h;
  std::memcpy(&h, file.data(), sizeof h);
  char* payload = file.data() + sizeof h;
  edit(payload, model_format::layout_of(h));
  h.checksum = model_format::checksum_of(h, std::string_view(file).substr(sizeof h));
  std::memcpy(file.data(), &h, sizeof h);
  return file;
}

// Loading path fails with a model_error that names the file and says message.
void expect_load_error(const std::filesystem::path& path, std::string_view message) {
  try {
    model::load(path);
    ADD_FAILURE() << "loaded";
  } catch (const model_error& e) {
    EXPECT_NE(std::string_view(e.what()).find(message), std::string_view::npos) << e.what();
    EXPECT_NE(std::string_view(e.what()).find(path.string()), std::string_view::npos) << e.what();
  }
}

TEST(Model, RoundTrip) {
  const std::string dictionary = "北京 30 ns\n北京大学 10 nt\n京 0 ng\n北京 20 ns\n";
  const model m = model::from_bytes(build_model(dictionary, testing::small_hmm_tables()));

  EXPECT_EQ(m.total(), 60u);  // every line counts towards the total
  const double log_total = std::log(60.0);
  EXPECT_EQ(m.log_total(), log_total);
  const std::uint32_t beijing = m.find_word("北京");
  ASSERT_NE(beijing, double_array::no_word);
  EXPECT_EQ(m.tag_name(m.word(beijing).tag), "ns");
  EXPECT_EQ(m.word(beijing).frequency, 20u);  // the later line
  EXPECT_EQ(m.word(beijing).log_frequency, std::log(20.0));
  const std::uint32_t jing = m.find_word("京");
  ASSERT_NE(jing, double_array::no_word);
  EXPECT_EQ(m.word(jing).frequency, 0u);
  EXPECT_EQ(m.find_word("北"), double_array::no_word);
  EXPECT_EQ(m.find_word("北京大"), double_array::no_word);
  EXPECT_NE(m.find_word("北京大学"), double_array::no_word);
  EXPECT_EQ(m.unknown_log_frequency(), -log_total);
  EXPECT_EQ(m.tag_name(m.tag_eng()), "eng");

  const auto& hmm = m.index().hmm();
  EXPECT_EQ(hmm.states[0].position, 'B');
  EXPECT_EQ(m.tag_name(hmm.states[0].tag), "t00");
  EXPECT_EQ(hmm.start[0], -1.0);
  EXPECT_EQ(hmm.trans[0 * 256 + 64], -0.5);
  EXPECT_EQ(hmm.trans[1], -INFINITY);
  const auto& yi = hmm.han_chars[0];  // U+4E00
  ASSERT_EQ(yi.states_count, 2);
  EXPECT_EQ(hmm.char_states[yi.states_begin], 0);  // sorted by state
  EXPECT_EQ(hmm.char_state_emits[yi.states_begin], -3.0);
  EXPECT_EQ(hmm.char_state_emits[yi.states_begin + 1], -3.14e100);  // no emission listed
}

// Words added to a densely packed trie, many of them beside its words, below them and as
// their prefixes, so that nodes' children must move: every word is found with its id, has_word
// marks the nodes where words end and leaf those without other children, moved or not, an
// added word at a new leaf is held there and nothing is found below it, the trie's words keep
// their frequency classes where they move, and the added ones have none. Of the characters,
// some take one unit (spread over the alphabet) and some two.
TEST(DoubleArray, AddedWordsAreFoundWithTheirIds) {
  std::vector<trie_key> chars;
  for (char16_t a = 0; a < 40; ++a) {
    chars.push_back(a % 2 == 0 ? trie_key{static_cast<char16_t>(a * 25)}
                               : trie_key{static_cast<char16_t>(1000 + a % 20),
                                          static_cast<char16_t>(a * 131 % 1024)});
  }
  std::vector<trie_key> old_words, added;
  for (std::size_t a = 0; a < chars.size(); ++a) {
    for (std::size_t b = 0; b < chars.size(); ++b) {
      if ((a * 7 + b) % 3 != 0) old_words.push_back(chars[a] + chars[b]);
      if ((a + b) % 5 == 0) added.push_back(chars[a] + chars[b]);
      if ((a * b) % 11 == 1) added.push_back(chars[a] + chars[b] + chars[(a + b) % 40]);
    }
    if (a % 4 == 0) added.push_back(chars[a]);
  }
  std::sort(old_words.begin(), old_words.end());
  std::sort(added.begin(), added.end());
  // Ids in another order than the keys', and classes of every size, none included.
  std::vector<std::uint32_t> old_ids(old_words.size()), old_entries(old_words.size()),
      added_ids(added.size());
  for (std::size_t i = 0; i < old_ids.size(); ++i) {
    old_ids[i] = static_cast<std::uint32_t>(old_ids.size() - 1 - i);
    old_entries[i] = old_ids[i] | static_cast<std::uint32_t>(i * 37 % 1024)
                                      << double_array::id_bits;
  }
  const auto first_id = static_cast<std::uint32_t>(old_words.size());
  for (std::size_t i = 0; i < added_ids.size(); ++i) {
    added_ids[i] = static_cast<std::uint32_t>(first_id + (i * 7) % added.size());
  }
  const auto entry_of = [](const double_array& trie, const trie_key& key) {
    std::uint32_t node = double_array::root;
    for (const char16_t unit : key) node = trie.next(node, unit);
    return trie.word_entry_at(node);
  };
  // Whether has_word is on exactly the nodes whose word's end has a slot, and leaf on exactly
  // those of them without other children and on the leaves that hold their words' entries.
  const auto marks_word_ends = [](std::span<const trie_node> nodes) {
    const auto is_word_end = [](const trie_node& node) {
      return node.check != double_array::free_slot && (node.check & double_array::word_end) != 0;
    };
    std::vector<std::size_t> children(nodes.size());
    for (const trie_node& node : nodes) {
      if (node.check != double_array::free_slot && !is_word_end(node)) ++children[node.check];
    }
    for (std::uint32_t slot = 0; slot < nodes.size(); ++slot) {
      const trie_node node = nodes[slot];
      if (is_word_end(node)) continue;
      const bool holds_entry = (node.base & double_array::base_flags) == double_array::leaf;
      const bool word_ends = holds_entry || nodes[node.base & ~double_array::base_flags].check ==
                                                (slot | double_array::word_end);
      if (word_ends != ((node.base & double_array::has_word) != 0 || holds_entry)) return false;
      const bool leaf = word_ends && children[slot] == 0;
      if (leaf != ((node.base & double_array::leaf) != 0)) return false;
    }
    return true;
  };
  const built_double_array old_built = build_double_array(old_words, old_entries);
  ASSERT_TRUE(valid_nodes(old_built.nodes, first_id));
  EXPECT_TRUE(marks_word_ends(old_built.nodes));
  const double_array old_trie(old_built.nodes, old_ids.size());
  for (std::size_t i = 0; i < old_words.size(); ++i) {
    EXPECT_EQ(old_trie.find(old_words[i]), old_ids[i]);
    EXPECT_EQ(old_trie.class_of(entry_of(old_trie, old_words[i])), i * 37 % 1024);
  }
  const large_nodes nodes = add_words(old_trie, old_built.child_counts, added, added_ids);
  ASSERT_FALSE(valid_nodes(nodes, first_id + added.size()));
  ASSERT_TRUE(valid_nodes(nodes, first_id + added.size(), leaf_entries::allowed));
  EXPECT_TRUE(marks_word_ends(nodes));
  // How many added words their leaves hold; nothing is found below those.
  const auto held_in_leaves = [&](const double_array& trie) {
    std::size_t held = 0;
    for (const trie_key& word : added) {
      std::uint32_t node = double_array::root;
      for (const char16_t unit : word) node = trie.next(node, unit);
      if ((trie.base(node) & double_array::base_flags) != double_array::leaf) continue;
      ++held;
      for (const trie_key& c : chars) EXPECT_EQ(trie.find(word + c), double_array::no_word);
    }
    return held;
  };
  const double_array trie(nodes, first_id + added.size());
  for (std::size_t i = 0; i < added.size(); ++i) {
    EXPECT_EQ(entry_of(trie, added[i]), added_ids[i]);
  }
  EXPECT_GT(held_in_leaves(trie), added.size() / 4);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < old_words.size(); ++i) {
    if (!std::binary_search(added.begin(), added.end(), old_words[i])) {
      EXPECT_EQ(entry_of(trie, old_words[i]), old_entries[i]);
      ++kept;
    }
  }
  EXPECT_GT(kept, old_words.size() / 2);
  EXPECT_EQ(trie.find(chars[2]), double_array::no_word);
  EXPECT_EQ(trie.find(chars[0] + chars[0] + chars[0] + chars[0]), double_array::no_word);
  EXPECT_EQ(trie.find(chars[1].substr(0, 1)), double_array::no_word);

  // Added words that make the trie too large for classes: the trie's words keep their bare
  // ids, and the added ones' ids reach past the bits of an id in a trie with classes.
  std::vector<std::uint32_t> large_ids(added.size());
  for (std::size_t i = 0; i < added.size(); ++i) {
    large_ids[i] =
        static_cast<std::uint32_t>(double_array::classed_words + added_ids[i] - first_id);
  }
  const std::size_t large_count = double_array::classed_words + added.size();
  const large_nodes grown = add_words(old_trie, old_built.child_counts, added, large_ids);
  ASSERT_TRUE(valid_nodes(grown, static_cast<std::uint32_t>(large_count), leaf_entries::allowed));
  EXPECT_TRUE(marks_word_ends(grown));
  const double_array large(grown, large_count);
  for (std::size_t i = 0; i < added.size(); ++i) EXPECT_EQ(large.find(added[i]), large_ids[i]);
  EXPECT_GT(held_in_leaves(large), added.size() / 4);
  for (std::size_t i = 0; i < old_words.size(); ++i) {
    if (!std::binary_search(added.begin(), added.end(), old_words[i])) {
      EXPECT_EQ(entry_of(large, old_words[i]), old_ids[i]);
    }
  }
}

// The most frequent characters take one unit, the others two, and characters that the
// alphabet lacks an escape and their code point; keys keep characters apart.
TEST(TrieAlphabet, SpellsCharactersInOneOrTwoUnits) {
  std::vector<std::uint32_t> characters;
  for (char32_t c = U'一'; characters.size() < 3000; ++c) characters.push_back(c);
  characters.push_back(U'Ａ');  // beyond the table of low characters
  const auto alphabet = trie_alphabet::make(characters);
  ASSERT_TRUE(alphabet);
  const auto units = [&](char32_t c) {
    std::vector<std::uint32_t> all;
    alphabet->for_each_unit(c, [&](std::uint32_t unit) {
      all.push_back(unit);
      return true;
    });
    return all;
  };
  using units_t = std::vector<std::uint32_t>;
  constexpr std::uint32_t singles = trie_alphabet::escape - 2;  // two lead units for the rest
  EXPECT_EQ(units(U'一'), units_t{0});
  EXPECT_EQ(units(U'一' + singles - 1), units_t{singles - 1});
  EXPECT_EQ(units(U'一' + singles), (units_t{singles, 0}));
  EXPECT_EQ(units(U'一' + singles + 1024), (units_t{singles + 1, 0}));
  EXPECT_EQ(units(U'Ａ'), (units_t{singles + 1, 3000 - singles - 1024}));
  EXPECT_EQ(units(U'😀'),
            (units_t{trie_alphabet::escape, 0x1F600 >> 14, (0x1F600 >> 7) & 0x7F, 0x1F600 & 0x7F}));
  EXPECT_EQ(units('a'), (units_t{trie_alphabet::escape, 0, 0, 'a'}));
  EXPECT_EQ(alphabet->key_of("一a"), (trie_key{0, trie_alphabet::escape, 0, 0, 'a'}));
  EXPECT_FALSE(alphabet->key_of("\xE4\xB8"));

  EXPECT_FALSE(trie_alphabet::make(std::vector<std::uint32_t>{U'一', U'二', U'一'}));
  EXPECT_FALSE(trie_alphabet::make(std::vector<std::uint32_t>{U'Ａ', U'Ａ'}));
  EXPECT_FALSE(trie_alphabet::make(std::vector<std::uint32_t>{0xD800}));
  EXPECT_FALSE(trie_alphabet::make(std::vector<std::uint32_t>{0x110000}));
}

TEST(Model, RejectsMalformedSources) {
  EXPECT_THROW(build_model("北京 thirty ns\n", testing::small_hmm_tables()), model_error);
  EXPECT_THROW(build_model("北京 30\n", testing::small_hmm_tables()), model_error);
  EXPECT_THROW(build_model("北京 30 ns\n", "state B a\n"), model_error);
}

TEST(Model, RejectsDamagedFiles) {
  const std::string good = build_model("北京 30 ns\n", testing::small_hmm_tables());
  std::string flipped = good;
  flipped[flipped.size() / 2] ^= 0x40;
  std::string other_version = good;
  other_version[8] = 99;
  const struct {
    std::string name, bytes, message;
  } cases[] = {
      {"empty", "", "is truncated"},
      {"truncated", good.substr(0, good.size() - 100), "is truncated or padded"},
      {"padded", good + "x", "is truncated or padded"},
      {"flipped bit", flipped, "checksum mismatch"},
      {"no model", std::string(200, 'x'), "is no model file"},
      {"other version", other_version, "has version 99"},
  };
  testing::scratch_dir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_load_error(dir.write(c.name, c.bytes), c.message);
  }
  EXPECT_THROW(model::load(dir.path() / "missing.model"), model_error);
  EXPECT_THROW(model::load(dir.path()), model_error);
}

TEST(Model, RejectsInconsistentTables) {
  // In the small tables only state 0 has a transition (to state 64), and U+4E00 may take
  // the states 0 and 192.
  const std::string good = build_model("北京 30 ns\n", testing::small_hmm_tables());
  const auto has_next = [](char* payload, const model_format::layout& l, int state) -> char& {
    return payload[l.states + state * sizeof(model_format::state_info) +
                   offsetof(model_format::state_info, has_next)];
  };
  // An edit that calls edit(slots, node, slot) on every slot of the trie, which may change it.
  const auto edit_slots = [](auto edit) {
    return [edit](char* payload, const model_format::layout& l) {
      std::vector<trie_node> nodes((l.trie_child_counts - l.trie) / sizeof(trie_node));
      std::memcpy(nodes.data(), payload + l.trie, nodes.size() * sizeof(trie_node));
      for (std::uint32_t slot = 0; slot < nodes.size(); ++slot) edit(nodes, nodes[slot], slot);
      std::memcpy(payload + l.trie, nodes.data(), nodes.size() * sizeof(trie_node));
    };
  };
  // An edit that sets the base of every node of the trie (no word's end, no free slot) to
  // edit(slots, base, slot).
  const auto edit_node_bases = [&](auto edit) {
    return edit_slots([edit](const auto& nodes, trie_node& node, std::uint32_t slot) {
      if ((node.check & double_array::word_end) == 0) node.base = edit(nodes, node.base, slot);
    });
  };
  // An edit that gives flag to every node where no word ends.
  const auto flag_nodes_without_words = [&](std::uint32_t flag) {
    return edit_node_bases([flag](const auto& nodes, std::uint32_t base, std::uint32_t slot) {
      const bool word_ends =
          nodes[base & ~double_array::base_flags].check == (slot | double_array::word_end);
      return word_ends ? base : base | flag;
    });
  };
  const auto is_word_end = [](const trie_node& node) {
    return node.check != double_array::free_slot && (node.check & double_array::word_end) != 0;
  };
  const struct {
    std::string name, bytes, message;
  } cases[] = {
      {"a state without transitions that says it has some",
       edited(good, [&](char* p, const auto& l) { has_next(p, l, 1) = 1; }), "masks disagree"},
      {"a state with a transition that says it has none",
       edited(good, [&](char* p, const auto& l) { has_next(p, l, 0) = 0; }), "masks disagree"},
      {"a transition that the mask leaves out",
       edited(good,
              [](char* p, const auto& l) {
                const double score = -1.0;
                std::memcpy(p + l.trans + 65 * sizeof(double), &score, sizeof score);
              }),
       "masks disagree"},
      {"a character's states out of order",
       edited(good,
              [](char* p, const auto& l) { std::swap(p[l.char_states], p[l.char_states + 1]); }),
       "states out of order"},
      {"a node where a word ends without has_word",
       edited(good, edit_node_bases([](const auto&, std::uint32_t base, std::uint32_t) {
                return base & ~double_array::base_flags;
              })),
       "invalid trie"},
      {"has_word on a node where no word ends",
       edited(good, flag_nodes_without_words(double_array::has_word)), "invalid trie"},
      {"a child of a parent past the slots",
       edited(good, edit_slots([](const auto& nodes, trie_node& node, std::uint32_t) {
                if (node.check == double_array::root) {
                  node.check = static_cast<std::uint32_t>(nodes.size());
                }
              })),
       "invalid trie"},
      {"a node whose children would be past the slots",
       edited(good, edit_node_bases([](const auto& nodes, std::uint32_t base, std::uint32_t) {
                return (base & double_array::base_flags) |
                       static_cast<std::uint32_t>(nodes.size() - model_format::trie_margin);
              })),
       "invalid trie"},
      {"a word's id past the words",
       edited(good, edit_slots([&](const auto&, trie_node& node, std::uint32_t) {
                if (is_word_end(node)) node.base = double_array::class_ids;
              })),
       "invalid trie"},
      {"leaf on a node where no word ends",
       edited(good, flag_nodes_without_words(double_array::leaf)), "invalid trie"},
  };
  ASSERT_NO_THROW(model::from_bytes(edited(good, [](char*, const auto&) {})));
  testing::scratch_dir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_load_error(dir.write("edited.model", c.bytes), c.message);
  }
}

TEST(Model, EveryHeaderByteIsChecked) {
  const std::string good = build_model("北京 30 ns\n", testing::small_hmm_tables());
  testing::scratch_dir dir;
  for (std::size_t at = 0; at < sizeof(model_format::header); ++at) {
    SCOPED_TRACE(fmt::format("header byte {}", at));
    std::string flipped = good;
    flipped[at] ^= 0x01;
    expect_load_error(dir.write("flipped.model", flipped), "");
  }
}

// molan-model-build replaces its output only with a whole, checked file.
TEST(ModelBuilder, WritesWholeFilesOrNothing) {
  testing::scratch_dir dir;
  const auto program =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "molan-model-build";
  const auto sources =
      testing::shell_quote(dir.write("dict.txt", "北京 30 ns\n").string()) + " " +
      testing::shell_quote(dir.write("hmm.txt", testing::small_hmm_tables()).string());
  const struct {
    std::string name, shell_prefix;
    std::filesystem::path output;
    std::string message;  // empty: success
  } cases[] = {
      {"written", "", dir.path() / "new.model", ""},
      {"no such folder", "", dir.path() / "missing" / "new.model", "cannot write"},
      // A file size limit makes the write itself fail part way (with EFBIG, not a signal).
      {"write fails", "ulimit -f 16; trap '' XFSZ; ", dir.write("old.model", "old"),
       "File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool existed = std::filesystem::exists(c.output);
    const auto result =
        testing::run_command(c.shell_prefix + testing::shell_quote(program.string()) + " " +
                             sources + " " + testing::shell_quote(c.output.string()) + " 2>&1");
    auto partial = c.output;
    partial += ".partial";
    EXPECT_FALSE(std::filesystem::exists(partial));
    if (c.message.empty()) {
      EXPECT_EQ(result.exit_code, 0) << result.output;
      EXPECT_NO_THROW(model::load(c.output));
      continue;
    }
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.output.find("molan-model-build: write error: cannot write '" +
                                 partial.string() + "'"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    if (existed) {
      EXPECT_TRUE(testing::read_file(c.output) == "old") << "the old file was replaced";
    } else {
      EXPECT_FALSE(std::filesystem::exists(c.output));
    }
  }
}

TEST(Model, MovesKeepTheBytesInPlace) {
  model held = model::from_bytes(build_model("北京 30 ns\n", testing::small_hmm_tables()));
  model read = model::load(model::default_path());
  const model moved_held = std::move(held);
  held = std::move(read);  // a moved-from model takes another by assignment
  EXPECT_EQ(moved_held.tag_name(moved_held.word(moved_held.find_word("北京")).tag), "ns");
  EXPECT_EQ(held.tag_name(held.word(held.find_word("的")).tag), "uj");
  std::vector<std::string> words;
  segmenter(held).cut("我们在北京", [&](const token& t) { words.emplace_back(t.word); });
  EXPECT_EQ(words, (std::vector<std::string>{"我们", "在", "北京"}));
}

TEST(Model, TheInstalledModelLoads) {
  const model m = model::load(model::default_path());
  EXPECT_EQ(m.word_count(), 349045u);  // the dictionary's distinct words
  EXPECT_EQ(m.tag_name(m.word(m.find_word("的")).tag), "uj");
}

// The route reads a classed word's log frequency from its class: the class's must be the
// word's, bit for bit, and nearly every word of a frequency above 0 has one.
TEST(Model, FrequencyClassesHoldTheWordsLogFrequencies) {
  const model m = model::load(model::default_path());
  const double_array& trie = m.trie();
  std::size_t words = 0, classed = 0;
  for (const trie_node& node : trie.nodes()) {
    if (node.check == double_array::free_slot || (node.check & double_array::word_end) == 0) {
      continue;
    }
    ++words;
    const std::uint32_t id = trie.id_of(node.base), frequency_class = trie.class_of(node.base);
    ASSERT_LT(id, m.word_count());
    if (frequency_class == 0) continue;
    ++classed;
    ASSERT_GT(m.word(id).frequency, 0u);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(m.class_log_frequencies()[frequency_class]),
              std::bit_cast<std::uint64_t>(m.route_log_frequencies()[id]));
  }
  EXPECT_EQ(words, m.word_count());
  EXPECT_GT(classed, words * 99 / 100);
}

// With user words, the route reads its classes from the user's table: every class there must
// be the word's log frequency, bit for bit, for the model's words and the user's. User words
// take the model's class of their log frequency, or one of the model's least used ones, up to a
// quarter of the classes: here those of frequency 0 and all but a few of 1,100 frequencies
// that no model word has; the rest keep reading theirs by id, from the user's table, which
// holds the model's words' as well.
TEST(Model, UserWordsTakeFrequencyClassesOfTheirLogFrequencies) {
  std::string entries = "北京 7 ns\n电脑桌 20 n\n新词语 0\n没有频率的词\n";
  constexpr std::size_t odd_frequencies = 1100;
  for (std::size_t i = 0; i < odd_frequencies; ++i) {
    const std::string pair = testing::utf8_of(U'丁' + i / 40) + testing::utf8_of(U'亐' + i % 40);
    entries += fmt::format("{}{} {}\n{}机 0\n", pair, i % 2 == 0 ? "词" : "", 400000 + i, pair);
  }
  testing::scratch_dir dir;
  const std::vector<std::filesystem::path> dicts = {dir.write("user.txt", entries)};
  const model m = model::load(model::default_path(), dicts);
  const user_words& user = *m.user_words();
  const double_array& trie = user.trie();
  const auto log_frequency_of = [&](std::uint32_t id) { return user.route_log_frequencies()[id]; };
  std::size_t model_words = 0, model_classed = 0, user_classed = 0, user_unclassed = 0;
  for (std::uint32_t node = 0; node < trie.size(); ++node) {
    const std::uint32_t check = trie.check(node);
    if (check == double_array::free_slot || (check & double_array::word_end) != 0) continue;
    const std::uint32_t entry = trie.word_entry_at(node);
    if (entry == double_array::no_word) continue;
    const std::uint32_t id = trie.id_of(entry), frequency_class = trie.class_of(entry);
    const bool user_word = id >= m.word_count();
    if (!user_word) ++model_words;
    if (frequency_class == 0) {
      if (user_word) ++user_unclassed;
      EXPECT_FALSE(user_word && log_frequency_of(id) == user_words::cannot_cut) << id;
      if (!user_word) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(m.route_log_frequencies()[id]),
                  std::bit_cast<std::uint64_t>(log_frequency_of(id)))
            << id;
      }
      continue;
    }
    ++(user_word ? user_classed : model_classed);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(user.class_log_frequencies()[frequency_class]),
              std::bit_cast<std::uint64_t>(log_frequency_of(id)))
        << id;
  }
  EXPECT_EQ(m.word_count() + user_classed + user_unclassed, user.route_log_frequencies().size());
  EXPECT_GT(model_classed, model_words * 98 / 100);
  EXPECT_GT(user_unclassed, 0u);
  EXPECT_LE(user_unclassed, odd_frequencies - model_format::frequency_classes / 4 + 2);
}

}  // namespace
}  // namespace molan
