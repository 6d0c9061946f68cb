// Tables saved as .csv, .tsv, .xlsx and .xls, read back by independent readers (Python's
// csv module, openpyxl, LibreOffice).
#include "files/table_export.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "files/atomic_file.h"
#include "files/delimited_text.h"
#include "files/xlsx_export.h"
#include "test_support.h"

namespace molan {
namespace {

using testing::escape_like_readers;
using testing::read_file;
using testing::run_command;
using testing::scratch_dir;
using testing::shell_quote;

// Words a writer may get wrong: separators, quotes, line ends, and texts that spreadsheets
// take for formulas or numbers.
const std::vector<std::string_view> tricky_words = {"\"",
                                                    ",",
                                                    "\n",
                                                    "\r",
                                                    "\t",
                                                    "\\",
                                                    "a\"b,c",
                                                    "=1+1",
                                                    "+A1",
                                                    "-2+3",
                                                    "@SUM(A1)",
                                                    "'引号",
                                                    " ",
                                                    "0123",
                                                    "1e5",
                                                    "中华人民共和国",
                                                    "𠮷",
                                                    "TRUE",
                                                    "#N/A",
                                                    "﻿",
                                                    "词\"语\n第二行",
                                                    "_x000D_",
                                                    "_x005f_"};

const export_row header = {"词语", "词性", "数量", "词频占比", "每百万词频"};

// The header and one row per word: the word, a tag, a count, a share text and a per-million
// value; the texts live in strings.
std::vector<export_row> word_table(std::span<const std::string_view> words,
                                   std::deque<std::string>& strings) {
  std::vector<export_row> table = {header};
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::int64_t count = static_cast<std::int64_t>(1000 - i);
    const std::string_view share = strings.emplace_back(fmt::format("{:.8f}%", count / 1e4));
    table.push_back({words[i], "n", count, share, fixed_decimal{count * 123.456789, 2}});
  }
  return table;
}

// What read_xlsx.py prints for the cells of table on sheets holding sheet_rows rows each,
// without the column widths.
std::string xlsx_listing(std::span<const export_row> table, std::size_t sheet_rows) {
  std::string out;
  std::size_t sheet = 0, row_in_sheet = sheet_rows;
  const auto list_row = [&](const export_row& row, bool bold) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      std::string line;
      if (const auto* text = std::get_if<std::string_view>(&row[c])) {
        if (text->empty()) continue;
        line = fmt::format("{}\t{}\ttext\t{}", row_in_sheet, c, escape_like_readers(*text));
      } else if (const auto* whole = std::get_if<std::int64_t>(&row[c])) {
        line = fmt::format("{}\t{}\tnumber\t{}", row_in_sheet, c, *whole);
      } else {
        const auto& number = std::get<fixed_decimal>(row[c]);
        line = fmt::format("{}\t{}\tnumber\t{}\t0.00", row_in_sheet, c, shown_value(number));
      }
      out += line + (bold ? "\tbold\n" : "\n");
    }
    ++row_in_sheet;
  };
  for (std::size_t r = 0; r < table.size(); ++r) {
    if (row_in_sheet == sheet_rows) {
      out += fmt::format("sheet\tsheet{}\tfrozen at\tA2\n", ++sheet);
      row_in_sheet = 0;
      if (r > 0) list_row(table[0], true);
    }
    list_row(table[r], r == 0);
  }
  return out;
}

// What a reader script prints for file, and whether it ran cleanly.
std::string read_with(std::string_view script, const std::filesystem::path& file) {
  const auto result = run_command(fmt::format("/usr/bin/python3 {}/{} {}", MOLAN_TEST_SOURCE_DIR,
                                              script, shell_quote(file.string())));
  EXPECT_EQ(result.exit_code, 0) << script << " failed on " << file;
  return result.output;
}

// The lines of a listing that do not start with one of prefixes.
std::string without(const std::string& listing, std::initializer_list<std::string_view> prefixes) {
  std::istringstream lines(listing);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    if (std::none_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view prefix) { return line.starts_with(prefix); })) {
      out += line + "\n";
    }
  }
  return out;
}
std::string without_widths(const std::string& listing) { return without(listing, {"width\t"}); }

// What read_csv.py prints for table.
std::string csv_listing(std::span<const export_row> table) {
  std::string out;
  for (std::size_t r = 0; r < table.size(); ++r) {
    for (std::size_t c = 0; c < table[r].size(); ++c) {
      out += fmt::format("{}\t{}\t{}\n", r, c, escape_like_readers(cell_text(table[r][c])));
    }
  }
  return out;
}

TEST(DelimitedText, CsvReadsBackUnchangedInPythonsCsvModule) {
  std::deque<std::string> strings;
  const auto table = word_table(tricky_words, strings);
  scratch_dir dir;
  const auto file = dir.path() / "表.csv";
  write_csv(file, table);
  const std::string bytes = read_file(file);
  EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBF词语,词性,数量,词频占比,每百万词频\r\n"));
  EXPECT_EQ(read_with("read_csv.py", file), csv_listing(table));
}

TEST(DelimitedText, CsvQuotesOnlyWhatNeedsIt) {
  const std::vector<export_row> table = {
      {"a\"b", "c,d", "plain", "", std::int64_t{-3}, fixed_decimal{2.005, 2}},
      {"line\nbreak", "cr\r", "=1+1"}};
  EXPECT_EQ(csv_text(table),
            "\xEF\xBB\xBF\"a\"\"b\",\"c,d\",plain,\"\",-3,2.00\r\n"
            "\"line\nbreak\",\"cr\r\",=1+1\r\n");
}

TEST(DelimitedText, TsvEscapesLikeTheCommandLineTool) {
  const std::vector<export_row> table = {{"词语", "词性"},
                                         {"a\\b\tc\nd\re", std::int64_t{7}, fixed_decimal{1, 2}}};
  EXPECT_EQ(tsv_text(table), "词语\t词性\na\\\\b\\tc\\nd\\re\t7\t1.00\n");
}

TEST(XlsxExport, ReadsBackUnchangedInOpenpyxl) {
  std::deque<std::string> strings;
  std::vector<std::string_view> words = tricky_words;
  words.push_back("\x01\x1F");  // written as escapes, which LibreOffice does not read back
  const auto table = word_table(words, strings);
  scratch_dir dir;
  const auto file = dir.path() / "表.xlsx";
  const export_summary summary = write_to_xlsx(file, table);
  EXPECT_EQ(summary.sheets, std::vector<std::string>{"sheet1"});
  EXPECT_TRUE(summary.cut_texts.empty());
  EXPECT_EQ(without_widths(read_with("read_xlsx.py", file)),
            xlsx_listing(table, xlsx_max_sheet_rows));
}

TEST(XlsxExport, FitsColumnsToChineseText) {
  const std::string long_text(100, 'a');
  const std::vector<export_row> table = {
      {"词语", "词性", "数量", "每百万词频"},
      {"中华人民共和国", "n", std::int64_t{1234567890}, fixed_decimal{12.5, 2}},
      {long_text, "ABCDEFGHIJ", std::int64_t{1}}};
  scratch_dir dir;
  const auto file = dir.path() / "widths.xlsx";
  write_to_xlsx(file, table);
  const std::string listing = read_with("read_xlsx.py", file);
  // Ten characters (or five ideographs) make a column 12 wide, and a long text stops at 60;
  // the file adds the cell's padding.
  EXPECT_NE(
      listing.find("width\t0\t60.7109\nwidth\t1\t12.7109\nwidth\t2\t12.7109\nwidth\t3\t12.7109\n"),
      std::string::npos)
      << listing;
}

TEST(XlsxExport, MoreRowsGoOnToFurtherSheetsWithTheHeader) {
  std::deque<std::string> strings;
  const auto table = word_table(tricky_words, strings);
  scratch_dir dir;
  const auto file = dir.path() / "split.xlsx";
  const export_summary summary = write_to_xlsx(file, table, 10);
  EXPECT_EQ(summary.sheets, (std::vector<std::string>{"sheet1", "sheet2", "sheet3"}));
  EXPECT_EQ(without_widths(read_with("read_xlsx.py", file)), xlsx_listing(table, 10));
  EXPECT_EQ(export_notices(summary).at(0),
            fmt::format("表格共 {} 行，超过一个工作表 10 行的上限：其余各行续写在工作表 "
                        "sheet2、sheet3 中，每个工作表都以表头开始。",
                        table.size()));
}

TEST(XlsxExport, CutsTextsLongerThanACell) {
  const std::string long_text = std::string(max_text_units - 1, 'a') + "𠮷b";
  const std::vector<export_row> table = {{"词语"}, {long_text}};
  scratch_dir dir;
  const auto file = dir.path() / "long.xlsx";
  const export_summary summary = write_to_xlsx(file, table);
  ASSERT_EQ(summary.cut_texts.size(), 1u);
  EXPECT_EQ(summary.cut_texts[0].length, max_text_units + 2);
  EXPECT_NE(read_with("read_xlsx.py", file)
                .find(fmt::format("1\t0\ttext\t{}\n", std::string(max_text_units - 1, 'a'))),
            std::string::npos);
}

// Every name in folder.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TableExport, PicksTheFormatByTheExtensionInAnyCase) {
  const std::vector<export_row> table = {
      header, {"的", "uj", std::int64_t{3}, "100.00000000%", fixed_decimal{1e6, 2}}};
  scratch_dir dir;
  for (const char* name : {"a.xls", "b.XLSX", "c.Csv", "d.tsv"})
    export_table(dir.path() / name, table);
  EXPECT_TRUE(read_file(dir.path() / "a.xls").starts_with("\xD0\xCF\x11\xE0"));
  EXPECT_TRUE(read_file(dir.path() / "b.XLSX").starts_with("PK"));
  EXPECT_EQ(
      read_file(dir.path() / "c.Csv"),
      "\xEF\xBB\xBF词语,词性,数量,词频占比,每百万词频\r\n的,uj,3,100.00000000%,1000000.00\r\n");
  EXPECT_EQ(read_file(dir.path() / "d.tsv"),
            "词语\t词性\t数量\t词频占比\t每百万词频\n的\tuj\t3\t100.00000000%\t1000000.00\n");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.xls", "b.XLSX", "c.Csv", "d.tsv"}));
}

TEST(TableExport, FailuresLeaveNothingBehindAndNoOldFileChanged) {
  const std::vector<export_row> table = {header};
  scratch_dir dir;
  const auto old_file = dir.write("old.ods", "old");
  for (const char* name : {"old.ods", "table", "table.xlsx.bak"}) {
    SCOPED_TRACE(name);
    try {
      export_table(dir.path() / name, table);
      ADD_FAILURE() << "no error";
    } catch (const write_error& e) {
      EXPECT_NE(std::string(e.what()).find("unknown file type"), std::string::npos) << e.what();
    }
  }
  // A folder in the target's place: everything is written, but nothing can replace it.
  std::filesystem::create_directory(dir.path() / "folder.xlsx");
  EXPECT_THROW(export_table(dir.path() / "folder.xlsx", table), write_error);
  EXPECT_THROW(export_table(dir.path() / "missing" / "t.xlsx", table), write_error);
  EXPECT_EQ(read_file(old_file), "old");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder.xlsx", "old.ods"}));
}

TEST(TableExport, ReplacesAnExistingFileWhole) {
  scratch_dir dir;
  const auto file = dir.write("t.xlsx", std::string(100000, 'x'));
  export_table(file, std::vector<export_row>{header});
  EXPECT_TRUE(read_file(file).starts_with("PK"));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t.xlsx"});
}

// LibreOffice opens the .xlsx and the .csv; what it reads is read back with openpyxl.
TEST(TableExport, OpensInLibreOffice) {
  std::deque<std::string> strings;
  const auto table = word_table(tricky_words, strings);
  scratch_dir dir;
  write_to_xlsx(dir.path() / "x.xlsx", table);
  const auto soffice = [&](std::string_view options, std::string_view file) {
    return run_command(fmt::format(
        "cd {} && HOME=. timeout 120 soffice -env:UserInstallation=file://{}/profile --headless "
        "{} --convert-to xlsx --outdir out {} >/dev/null 2>&1",
        shell_quote(dir.path().string()), dir.path().string(), options, file));
  };
  ASSERT_EQ(soffice("", "x.xlsx").exit_code, 0);
  // Its copy has the same cells; it names the sheet and keeps the view its own way.
  EXPECT_EQ(
      without(read_with("read_xlsx.py", dir.path() / "out" / "x.xlsx"), {"width\t", "sheet\t"}),
      without(read_with("read_xlsx.py", dir.path() / "x.xlsx"), {"width\t", "sheet\t"}));
  // The words of a .csv, read as UTF-8 with commas and quotes, come back as they were. Only
  // words that it takes for text are tried: it reads "=1+1" as a formula, "0123" as a
  // number and a carriage return as a line feed.
  const std::vector<std::string_view> words = {
      "\"", ",", "\n", "a\"b,c", "@SUM(A1)", "中华人民共和国", "𠮷", "词\"语\n第二行", "_x000D_"};
  write_csv(dir.path() / "c.csv", word_table(words, strings));
  ASSERT_EQ(soffice("--infilter=CSV:44,34,76,1", "c.csv").exit_code, 0);
  std::string expected = "0\t0\ttext\t词语\n";
  for (std::size_t i = 0; i < words.size(); ++i) {
    expected += fmt::format("{}\t0\ttext\t{}\n", i + 1, escape_like_readers(words[i]));
  }
  std::string first_column;
  std::istringstream cells(read_with("read_xlsx.py", dir.path() / "out" / "c.xlsx"));
  for (std::string line; std::getline(cells, line);) {
    if (line.find("\t0\ttext\t") != std::string::npos) first_column += line + "\n";
  }
  EXPECT_EQ(first_column, expected);
}

}  // namespace
}  // namespace molan
