// Workbooks written by write_to_excel, read back by two independent readers (xlrd and
// Spreadsheet::ParseExcel) and checked for structure.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <thread>

#include "files/cfb_writer.h"
#include "files/spreadsheet_export.h"
#include "test_support.h"
#include "xls_structure.h"

namespace molan {
namespace {

using testing::escape_like_readers;
using testing::scratch_dir;
using testing::shell_quote;

// What the readers should print for sheets of rows (see read_xls.py).
struct expected_sheet {
  // Sheet name as the readers print it; the test cases here always use "sheet1", "sheet2" and so
  // on.
  std::string name;
  // Pointers rather than copies, so several sheets can share the header row and the cut row in
  // CutsTextsLongerThanACell can stand in for the stored one.
  std::vector<const table_row*> rows;
};
// Builds the reader output expected for sheets: a "sheet<TAB>name" line, then one
// "row<TAB>column<TAB>kind<TAB>value" line per cell. Row and column indexes restart at 0 in each
// sheet.
std::string listing(const std::vector<expected_sheet>& sheets) {
  std::string out;
  for (const auto& sheet : sheets) {
    out += fmt::format("sheet\t{}\n", sheet.name);
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
      for (std::size_t c = 0; c < sheet.rows[r]->size(); ++c) {
        const table_cell& cell = (*sheet.rows[r])[c];
        // Text cells are escaped the way both reader scripts escape them, so tabs, newlines and
        // backslashes in words such as "a\tb\\c" still give one line per cell.
        if (const auto* text = std::get_if<std::string_view>(&cell)) {
          out += fmt::format("{}\t{}\ttext\t{}\n", r, c, escape_like_readers(*text));
        } else {
          out += fmt::format("{}\t{}\tnumber\t{}\n", r, c, std::get<std::int64_t>(cell));
        }
      }
    }
  }
  return out;
}

// Expects both readers to print expected for file, and the structure to be sound.
void expect_workbook(const std::filesystem::path& file, const std::string& expected) {
  // The structural checker runs first and must find no problems; the two reader comparisons
  // follow, and each reports its own mismatch.
  EXPECT_EQ(testing::xls_structure_problems(testing::read_file(file)), std::vector<std::string>{});
  const auto xlrd = testing::run_command("/usr/bin/python3 " MOLAN_TEST_SOURCE_DIR "/read_xls.py " +
                                         shell_quote(file.string()));
  EXPECT_EQ(xlrd.exit_code, 0);
  EXPECT_EQ(xlrd.output, expected) << "as xlrd reads it";
  const auto parse_excel = testing::run_command("perl " MOLAN_TEST_SOURCE_DIR "/read_xls.pl " +
                                                shell_quote(file.string()));
  EXPECT_EQ(parse_excel.exit_code, 0);
  EXPECT_EQ(parse_excel.output, expected) << "as Spreadsheet::ParseExcel reads it";
}

// Four columns, two of text and one of numbers, mixed in the order the word table uses.
const table_row header = {"词语", "词性", "数量", "词频占比"};

// Rows of realistic words: the texts live in strings.
std::vector<table_row> word_rows(std::size_t count, std::deque<std::string>& strings) {
  // The header is row 0, so word_rows(n) returns n + 1 rows; word_rows(65535) fills one sheet's
  // 65536 rows exactly.
  std::vector<table_row> rows = {header};
  for (std::size_t i = 0; i < count; ++i) {
    // The texts are kept in a deque because emplace_back on a deque leaves earlier elements where
    // they are, so the string_views in rows stay valid.
    const std::string_view word = strings.emplace_back(fmt::format("词{}语", i));
    // Shares shrink as i grows: i = 0 gives "100.00000000%" and i = 2 gives "33.33333333%".
    const std::string_view share = strings.emplace_back(fmt::format("{:.8f}%", 100.0 / (i + 1)));
    // Counts run from count down to 1, and word classes alternate between "vn" and "n".
    rows.push_back({word, i % 2 ? "n" : "vn", static_cast<std::int64_t>(count - i), share});
  }
  return rows;
}

TEST(WriteToExcel, TablesReadBackUnchanged) {
  std::deque<std::string> strings;
  const std::string long_chinese = [] {
    std::string text;
    for (int i = 0; i < 10000; ++i) text += "长";
    return text;
  }();
  const std::string long_ascii(9000, 'a');
  // Edge cases for cell values: a newline and a space as words, a character outside the BMP,
  // digits kept as text, escapes, and counts up to 4294967296, which does not fit in 32 bits.
  const std::vector<table_row> ranked = {
      header,
      {"的", "uj", 536870912, "33.33333333%"},
      {"\n", "x", 4294967296, "12.50000000%"},
      {" ", "x", 2, "0.00010000%"},
      {"𠮷野家", "nz", 1, "100.00000000%"},
      {"2024", "m", 1, "1.00000000%"},
      {"a\tb\\c", "eng", 1, "1.00000000%"},
  };
  // Every string here is longer than the 8224 bytes a record may hold (10,000 "长" take 20,000
  // bytes as UTF-16), so the SST must go on in CONTINUE records, with some strings split across
  // them.
  const std::vector<table_row> continued = {
      {long_chinese}, {long_ascii}, {long_chinese, "x"}, {"末"}};
  const struct {
    std::string name;
    std::vector<table_row> rows;
  } cases[] = {
      {"header only", {header}},
      {"ranked words", ranked},
      {"strings over CONTINUE records", continued},
      {"a full sheet", word_rows(65535, strings)},
  };
  scratch_dir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir.path() / (c.name + ".xls");
    // All four cases fit in one sheet, so none may produce a notice.
    const export_summary summary = write_to_excel(file, c.rows);
    EXPECT_EQ(summary.sheets, std::vector<std::string>{"sheet1"});
    EXPECT_TRUE(export_notices(summary).empty());
    std::vector<const table_row*> rows;
    for (const table_row& row : c.rows) rows.push_back(&row);
    expect_workbook(file, listing({{"sheet1", rows}}));
  }
}

TEST(WriteToExcel, MoreRowsGoOnToFurtherSheets) {
  std::deque<std::string> strings;
  // This makes 131081 rows. Sheet1 takes rows 0–65535; sheet2 takes the header and rows
  // 65536–131070; sheet3 takes the header and the last 10 rows.
  const std::vector<table_row> rows = word_rows(65535 + 65535 + 10, strings);
  scratch_dir dir;
  const auto file = dir.path() / "big.xls";
  const export_summary summary = write_to_excel(file, rows);
  EXPECT_EQ(summary.sheets, (std::vector<std::string>{"sheet1", "sheet2", "sheet3"}));
  EXPECT_EQ(export_notices(summary),
            std::vector<std::string>{
                "表格共 131081 行，超过一个工作表 65536 行的上限：其余各行续写在工作表 "
                "sheet2、sheet3 中，每个工作表都以表头开始。"});
  std::vector<expected_sheet> sheets = {
      {"sheet1", {}}, {"sheet2", {&rows[0]}}, {"sheet3", {&rows[0]}}};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // A row index below 65536 goes to sheet1, one below 131071 goes to sheet2, and the rest go to
    // sheet3.
    sheets[r < 65536 ? 0 : r < 65536 + 65535 ? 1 : 2].rows.push_back(&rows[r]);
  }
  expect_workbook(file, listing(sheets));
}

TEST(WriteToExcel, CutsTextsLongerThanACell) {
  // 32,766 ASCII characters, then one that takes two UTF-16 units and so does not fit.
  const std::string too_long = std::string(32766, 'x') + "𠮷" + std::string(300, 'y');
  const std::vector<table_row> rows = {header, {too_long, "x", 1, "100.00000000%"}};
  scratch_dir dir;
  const auto file = dir.path() / "long.xls";
  const export_summary summary = write_to_excel(file, rows);
  EXPECT_EQ(export_notices(summary),
            std::vector<std::string>{"工作表 sheet1 的单元格 A2 中的文本有 33068 个字符，"
                                     "超过单元格 32767 个字符的上限，已截断。"});
  // The cell keeps the 32,766 x's and drops the whole surrogate pair, because adding its two units
  // would reach 32,768, past the 32,767 limit. The notice counts UTF-16 units: 32766 + 2 + 300 =
  // 33068.
  const table_row cut = {std::string_view(too_long).substr(0, 32766), "x", 1, "100.00000000%"};
  expect_workbook(file, listing({{"sheet1", {&rows[0], &cut}}}));
}

TEST(WriteToExcel, FailuresLeaveNothingBehind) {
  scratch_dir dir;
  // A directory with no write bit, where a new file cannot be created unless the process runs as
  // root.
  const auto read_only = dir.path() / "read-only";
  std::filesystem::create_directory(read_only);
  std::filesystem::permissions(
      read_only, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const auto a_file = dir.write("a-file", "x");
  const std::vector<table_row> rows = {header};
  // The targets are a missing parent folder, a path under a regular file, a directory itself, and
  // (below) a folder that cannot be written to.
  std::vector<std::filesystem::path> targets = {dir.path() / "missing" / "out.xls",
                                                a_file / "out.xls", dir.path()};
  if (::geteuid() != 0) targets.push_back(read_only / "out.xls");  // root may write anywhere
  for (const auto& target : targets) {
    SCOPED_TRACE(target);
    try {
      write_to_excel(target, rows);
      ADD_FAILURE() << "written";
    } catch (const write_error& e) {
      // Each error message must name the path it failed on.
      EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
    }
  }
  // Only the read-only folder and a-file may remain; any other entry would be a temporary or
  // partial file left behind.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::recursive_directory_iterator(dir.path())) {
    ++entries;
  }
  EXPECT_EQ(entries, 2u) << "only the two folders' and the file's own entries";
}

TEST(WriteToExcel, ReplacesAnExistingFileWhole) {
  scratch_dir dir;
  const auto file = dir.write("out.xls", "an older file");
  // The file starts with mode 0640, so the check below can show that replacing it keeps these bits
  // instead of taking them from the umask.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read);
  const std::vector<table_row> rows = {header, {"新", "a", 1, "100.00000000%"}};
  // The new workbook must not carry any bytes of the old 13-byte file.
  write_to_excel(file, rows);
  expect_workbook(file, listing({{"sheet1", {&rows[0], &rows[1]}}}));
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
  // One entry means that no temporary file is left beside the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// Writing a file leaves the process's umask alone, which every other thread's new files
// take their permissions from.
TEST(WriteFileAtomically, LeavesTheUmaskToOtherThreads) {
  scratch_dir dir;
  // With a umask of 022, a file opened with mode 0666 gets 0644. Any other mode seen below means
  // the writer thread changed the umask while it ran.
  const mode_t mask = ::umask(022);
  std::atomic<bool> writing = true;
  const auto written = dir.path() / "written";
  // The writer thread replaces its file 500 times, while the main thread keeps creating files for
  // as long as it runs.
  std::thread writer([&] {
    for (int i = 0; i < 500; ++i) {
      std::filesystem::remove(written);
      write_file_atomically(written, "x");
    }
    writing = false;
  });
  const auto created = dir.path() / "created";
  int wrong_modes = 0;
  while (writing) {
    // O_EXCL fails if the file already exists, which is why the loop unlinks each file before
    // creating the next.
    const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    struct stat status {};
    ::fstat(fd, &status);
    if ((status.st_mode & 0777) != 0644) ++wrong_modes;
    ::close(fd);
    ::unlink(created.c_str());
  }
  writer.join();
  ::umask(mask);
  EXPECT_EQ(wrong_modes, 0);
  // The written file also gets the mode that the process umask gives.
  EXPECT_EQ(std::filesystem::status(written).permissions(), std::filesystem::perms(0644));
}

// Streams whose container needs exactly 109 FAT sectors (all listed in the header) and
// one more (the first DIFAT sector).
TEST(CompoundFile, AroundTheLastFatSectorOfTheHeader) {
  const std::vector<table_row> rows = {header, {"词", "n", 7, "100.00000000%"}};
  const std::vector<worksheet> sheets = {{"sheet1", {&rows[0], &rows[1]}}};
  const std::string stream = workbook_stream(sheets);
  scratch_dir dir;
  // The FAT needs at least one entry for every sector, counting its own sectors. With one
  // directory sector, 13842 + 1 + 109 = 13952 = 109 × 128, so the FAT fills its header slots
  // exactly. One more stream sector needs 110 FAT sectors, and the 110th is listed in a DIFAT
  // sector.
  for (const std::size_t stream_sectors : {13842u, 13843u}) {
    SCOPED_TRACE(stream_sectors);
    std::string padded = stream;
    // The zeros pad the stream inside its recorded size; the checker reads a zero type and length
    // as padding and stops there.
    padded.resize(stream_sectors * 512, '\0');
    const std::string file = compound_file(padded);
    // Only the low byte of the FAT sector count is read; both expected counts are below 256.
    const std::size_t fat_sectors = file[44] & 0xFF;
    EXPECT_EQ(fat_sectors, stream_sectors == 13842 ? 109u : 110u);
    const auto path = dir.write("boundary.xls", file);
    expect_workbook(path, listing({{"sheet1", {&rows[0], &rows[1]}}}));
  }
}

}  // namespace
}  // namespace molan
