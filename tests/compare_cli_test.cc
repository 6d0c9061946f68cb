// molan-cli compare run as a user runs it: a row for every entry of either side with the
// counts that each side's own ranked table gives, the filters, a partial counts file standing
// for the reference, the saved table, and errors.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "analysis/frequency_analysis.h"
#include "analysis/partial_file.h"
#include "files/atomic_file.h"
#include "test_support.h"

namespace molan {
namespace {

using testing::scratch_dir;
using testing::molan_cli;
using testing::shell_quote;

// Splits text into lines, then each line on tabs. Every line becomes a row, so an empty line gives
// an empty row. A row keeps its cells in column order, so rows[0] is the header of a printed
// table.
std::vector<std::vector<std::string>> tsv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    auto& fields = rows.emplace_back();
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
  }
  return rows;
}

// The counts of a ranked table by "word\ttag".
std::map<std::string, std::string> table_counts(const std::string& table) {
  std::map<std::string, std::string> counts;
  const auto rows = tsv_rows(table);
  // Row 0 is the header and is skipped. The key joins the word and tag columns with a tab, as the
  // compare rows are keyed below, and the value is column 2 kept as printed text, so counts
  // compare as strings, not numbers.
  for (std::size_t i = 1; i < rows.size(); ++i) counts[rows[i][0] + "\t" + rows[i][1]] = rows[i][2];
  return counts;
}

// Each test builds its own scratch directory with a target text, a larger reference text drawn
// from other manual sections, a stop-word file and a file that every run's stderr goes to. dir is
// declared first so that its path exists when the other members are initialised.
struct texts {
  scratch_dir dir;
  std::filesystem::path target = dir.path() / "target.txt";
  std::filesystem::path reference = dir.path() / "reference.txt";
  std::filesystem::path stop = dir.write("stop.txt", "的 是，。\n");
  std::filesystem::path err = dir.path() / "err";
  texts() {
    std::ofstream(target) << testing::chinese_manual_pages("man1", 150000);
    std::ofstream(reference) << testing::chinese_manual_pages("man5 man8", 200000);
  }
  // Runs "compare OPTIONS --reference REF -- TARGET". The "--" ends option parsing, so the target
  // path is read as the FILE operand. A nonzero exit fails the test and shows stderr, and only
  // stdout is returned.
  std::string compare(const std::string& options) const {
    const auto result =
        molan_cli("compare " + options + " --reference " + shell_quote(reference.string()) +
                      " -- " + shell_quote(target.string()),
                  err);
    EXPECT_EQ(result.exit_code, 0) << testing::read_file(err);
    return result.output;
  }
};

TEST(MolanCliCompare, HasARowForEveryEntryOfEitherSide) {
  const texts t;
  // Each check runs twice, once with no stop words and once with --stop. With the empty string the
  // command has no stop option at all.
  for (const std::string& stop : {std::string(), "--stop " + shell_quote(t.stop.string())}) {
    SCOPED_TRACE(stop);
    // A run with no subcommand, only the optional --stop and one file, prints that file's own
    // ranked table. Both sides are counted this way so that compare's two count columns can be
    // checked against them.
    const auto target =
        table_counts(molan_cli(stop + " " + shell_quote(t.target.string()), t.err).output);
    const auto reference =
        table_counts(molan_cli(stop + " " + shell_quote(t.reference.string()), t.err).output);
    const auto rows = tsv_rows(t.compare(stop));
    ASSERT_GT(rows.size(), 1000u);
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"词语", "词性", "目标数量", "参照数量", "目标每百万",
                                        "参照每百万", "对数似然", "p值", "对数比"}));
    std::map<std::string, std::pair<std::string, std::string>> seen;
    // Column 6 is G², and it must never rise down the table. Starting at INFINITY lets the first
    // row pass.
    double previous_g2 = INFINITY;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      ASSERT_EQ(rows[i].size(), 9u);
      seen[rows[i][0] + "\t" + rows[i][1]] = {rows[i][2], rows[i][3]};
      EXPECT_LE(std::stod(rows[i][6]), previous_g2);
      previous_g2 = std::stod(rows[i][6]);
    }
    // The map has as many keys as there are data rows, so no word and tag pair is printed twice.
    EXPECT_EQ(seen.size(), rows.size() - 1);
    // A pair that one side lacks must show "0" for that side rather than being left out.
    for (const auto& [entry, counts] : seen) {
      EXPECT_EQ(counts.first, target.contains(entry) ? target.at(entry) : "0") << entry;
      EXPECT_EQ(counts.second, reference.contains(entry) ? reference.at(entry) : "0") << entry;
    }
    // Every entry of either side's own table has a row, so the table covers the union of both
    // sides.
    for (const auto& [entry, count] : target) EXPECT_TRUE(seen.contains(entry)) << entry;
    for (const auto& [entry, count] : reference) EXPECT_TRUE(seen.contains(entry)) << entry;
  }
}

TEST(MolanCliCompare, FiltersBySignificanceAndCount) {
  const texts t;
  const std::string all = t.compare("");
  const auto rows = tsv_rows(all);
  // The p-value falls as G² grows, so the significant rows lead the table.
  const std::string significant = t.compare("--min-p 0.01");
  // --min-p only cuts the table short, so its output is a prefix of the unfiltered output, header
  // included.
  ASSERT_TRUE(all.starts_with(significant));
  const auto kept = tsv_rows(significant);
  ASSERT_GT(kept.size(), 10u);
  ASSERT_LT(kept.size(), rows.size());
  EXPECT_LE(std::stod(kept.back()[7]), 0.01);
  // rows and kept both count the header, so rows[kept.size()] is the first row that --min-p
  // dropped. Its p must be at least 0.01.
  EXPECT_GE(std::stod(rows[kept.size()][7]), 0.01);

  // The expected --min-count 5 output is built by hand: the header, then each line of the full
  // output whose target count, column 2, is at least 5, kept in the same order.
  std::string frequent =
      "词语\t词性\t目标数量\t参照数量\t目标每百万\t参照每百万\t对数似然\tp值\t对数比\n";
  std::istringstream lines(all);
  std::string line;
  std::getline(lines, line);
  // Line i of the output and rows[i] are the same row, because tsv_rows splits on the same
  // newlines.
  for (std::size_t i = 1; std::getline(lines, line); ++i) {
    if (std::stoll(rows[i][2]) >= 5) frequent += line + "\n";
  }
  EXPECT_EQ(t.compare("--min-count 5"), frequent);
}

// Partial counts of the reference give the table that its text gives.
TEST(MolanCliCompare, PartialCountsStandForTheReference) {
  const texts t;
  // The reference is counted in process and its counts are written as a partial counts file tagged
  // with the model's checksum. A second file tagged with checksum + 1 claims a different model.
  auto m = std::make_shared<const model>(model::load(model::default_path()));
  frequency_analysis reference(m, {2});
  reference.add_texts({{t.reference, "utf-8"}});
  partial_counts partial(m->checksum());
  partial.add_file("reference.txt", reference.counts(), reference.token_total());
  const auto partial_file = t.dir.write("reference.partial", partial_text(partial));
  partial_counts foreign(m->checksum() + 1);
  foreign.add_file("reference.txt", reference.counts(), reference.token_total());
  const auto foreign_file = t.dir.write("foreign.partial", partial_text(foreign));

  for (const std::string& stop : {std::string(), "--stop " + shell_quote(t.stop.string())}) {
    SCOPED_TRACE(stop);
    const auto from_partial =
        molan_cli("compare " + stop + " --reference " + shell_quote(partial_file.string()) +
                      " -- " + shell_quote(t.target.string()),
                  t.err);
    EXPECT_EQ(from_partial.exit_code, 0) << testing::read_file(t.err);
    // The table from the partial file must match the one from the reference text, with and without
    // --stop, so stop words also apply to counts read from a partial file.
    EXPECT_EQ(from_partial.output, t.compare(stop));
  }
  const auto refused = molan_cli("compare --reference " + shell_quote(foreign_file.string()) +
                                     " -- " + shell_quote(t.target.string()),
                                 t.err);
  // A partial file made under another checksum is refused with exit 1 and a message about the
  // model.
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(testing::read_file(t.err).find("counted with another model"), std::string::npos)
      << testing::read_file(t.err);
}

TEST(MolanCliCompare, SavesTheTable) {
  const texts t;
  const auto tsv = t.dir.path() / "keywords.tsv";
  const auto xlsx = t.dir.path() / "keywords.xlsx";
  // --out may be given twice, and each path gets the table in the format its extension names. The
  // TSV must be byte for byte what was printed.
  const std::string printed = t.compare("--min-p 0.05 --out " + shell_quote(tsv.string()) +
                                        " --out " + shell_quote(xlsx.string()));
  EXPECT_EQ(testing::read_file(tsv), printed);
  const auto cells = testing::run_command(
      "/usr/bin/python3 " MOLAN_TEST_SOURCE_DIR "/read_xlsx.py " + shell_quote(xlsx.string()));
  ASSERT_EQ(cells.exit_code, 0);
  // The first entry's G² is a number cell that shows what was printed.
  const auto first = tsv_rows(printed)[1];
  // The match is anchored by a newline on each side, so it must be a whole line of the script's
  // cell listing.
  EXPECT_NE(cells.output.find("\n1\t6\tnumber\t" + first[6] + "\t0.00\n"), std::string::npos)
      << cells.output.substr(0, 2000);
}

// Each case gives the arguments, the expected exit code and a piece of text that stderr must
// contain. Exit 2 is for misuse of the options or operands, and exit 1 is for input that fails.
// Every case must leave stdout empty.
TEST(MolanCliCompare, Errors) {
  const texts t;
  const auto empty = t.dir.write("empty.txt", "");
  const std::string target = shell_quote(t.target.string());
  const std::string reference = shell_quote(t.reference.string());
  // The file starts with a header line and then has a malformed line, so reading it fails and the
  // error names the file.
  const std::string partial =
      shell_quote(t.dir.write("p.partial", "molan-partial\t1\nbroken\n").string());
  const struct {
    std::string arguments;
    int exit_code;
    std::string message;
  } cases[] = {
      {"compare -- " + target, 2, "--reference is required"},
      {"compare --reference " + reference, 2, "FILE is required"},
      {"compare --min-p 2 --reference " + reference + " -- " + target, 2, "--min-p"},
      {"compare --reference " + shell_quote(empty.string()) + " -- " + target, 1,
       "nothing to compare: the reference counts no word"},
      {"compare --reference " + reference + " -- " + shell_quote(empty.string()), 1,
       "nothing to compare: the target counts no word"},
      {"compare --reference " + shell_quote((t.dir.path() / "missing.txt").string()) + " -- " +
           target,
       1, "missing.txt"},
      {"compare --reference " + partial + " " + reference + " -- " + target, 1,
       "the reference mixes partial counts files and texts"},
      {"compare --reference " + partial + " -- " + target, 1, "p.partial"},
      {"compare --out " + shell_quote((t.dir.path() / "k.doc").string()) + " --reference " +
           reference + " -- " + target,
       1, "k.doc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto result = molan_cli(c.arguments, t.err);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.output, "");
    EXPECT_NE(testing::read_file(t.err).find(c.message), std::string::npos)
        << testing::read_file(t.err);
  }
}

}  // namespace
}  // namespace molan
