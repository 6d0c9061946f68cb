#include "files/text_file.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "files/encoding_detection.h"
#include "test_support.h"

// glibc's newlocale leaks its copy of LOCPATH on every call while LOCPATH is set, as the
// locale test below has it; the leak checker of sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace molan {
namespace {

using namespace std::literals;
using testing::scratch_dir;

// "中文" in GBK; not valid UTF-8.
constexpr std::string_view gbk_chinese = "\xD6\xD0\xCE\xC4";

struct read_case {
  std::string_view name;
  std::string_view bytes;
  std::optional<std::string> label;
  std::optional<std::string_view> text;  // no value: the read fails
  std::string_view error = "";           // a part of the failure's message
};

const read_case read_cases[] = {
    {"empty", "", "utf-8", ""},
    {"empty gb18030", "", "gb18030", ""},
    {"crlf", "a\r\nb\r\n", "utf-8", "a\nb\n"},
    {"lone cr", "a\rb\r\r\nc\r", "utf-8", "a\nb\n\nc\n"},
    {"bom kept", "\xEF\xBB\xBF中", "utf-8", "\uFEFF中"},
    {"gbk as utf-8", gbk_chinese, "utf-8", std::nullopt, "byte 0xD6 at byte offset 0"},
    {"gbk as gb18030", gbk_chinese, "gb18030", "中文"},
    {"gbk as ansi", gbk_chinese, "ANSI", "中文"},
    {"ansi euro sign", "\x80", "ANSI", "€"},
    {"ansi 0xff", "a\xFF", "ANSI", std::nullopt, "byte 0xFF at byte offset 1"},
    {"ansi user-defined area", "\xD6\xD0\xAA\xA1", "ANSI", std::nullopt,
     "bytes 0xAA 0xA1 at byte offset 2"},
    {"ansi user-defined area 2", "\xA1\x40", "ANSI", std::nullopt, "bytes 0xA1 0x40"},
    {"ansi user-defined area 3", "\xFE\xFE", "ANSI", std::nullopt, "bytes 0xFE 0xFE"},
    {"gbk crlf", "\xD6\xD0\r\n\xCE\xC4\r", "gb18030", "中\n文\n"},
    {"gb18030 four bytes", "\x95\x32\x82\x36", "gb18030", "\U00020000"},
    {"bad gb18030", "ab\x81\x20", "gb18030", std::nullopt, "at byte offset 2"},
    {"utf-16le bom", "\xFF\xFE\x2D\x4E\x0D\x00\x0A\x00"sv, "Unicude", "中\n"},
    {"utf-16be bom", "\xFE\xFF\x4E\x2D\x00\x0D"sv, "Unicude", "中\n"},
    {"utf-16 no bom", "\x2D\x4E\x3D\xD8\x00\xDE"sv, "Unicude", "中😀"},
    {"utf-16 odd length", "\x2D\x4E\x41", "Unicude", std::nullopt, "0x41 at byte offset 2"},
    {"utf-16 lone surrogate", "\x3D\xD8\x41\x00"sv, "Unicude", std::nullopt, "decode error"},
    {"overlong utf-8", "a\xC0\xAF", "utf-8", std::nullopt, "at byte offset 1"},
    {"utf-8 surrogate", "\xED\xA0\x80", "utf-8", std::nullopt, "decode error"},
    {"truncated utf-8", "中\xE6\x96", "utf-8", std::nullopt, "bytes 0xE6 0x96 at byte offset 3"},
    {"unknown label", "", "latin-9", std::nullopt, "'latin-9' names no encoding"},
    {"no label reads utf-8", "中文", std::nullopt, "中文"},
};

TEST(ReadTextFile, DecodesEachLabel) {
  scratch_dir dir;
  for (const read_case& c : read_cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.write(c.name, c.bytes);
    if (c.text) {
      EXPECT_EQ(read_text_file(path, c.label), *c.text);
      continue;
    }
    try {
      read_text_file(path, c.label);
      ADD_FAILURE() << "no failure";
    } catch (const read_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
  }
}

TEST(ReadTextFile, FailsOnPathsThatAreNoFile) {
  scratch_dir dir;
  const struct {
    std::optional<std::filesystem::path> path;
    std::string_view error;
  } cases[] = {
      {std::nullopt, "read error: no file was chosen"},
      {std::filesystem::path(), "read error: no file was chosen"},
      {dir.path() / "missing.txt", "No such file or directory"},
      {dir.path(), "it is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    try {
      read_text_file(c.path, "utf-8");
      ADD_FAILURE() << "no failure";
    } catch (const read_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

// Sources whose size is not known before reading them: read until their end.
TEST(ReadTextFile, ReadsSourcesThatAreNoRegularFile) {
  EXPECT_EQ(read_text_file("/dev/null", "utf-8"), "");
  EXPECT_TRUE(read_text_file("/proc/version", "utf-8").starts_with("Linux version"));

  // A pipe with more than it holds at once, from a writer that is still writing.
  std::string long_text = "\r\n";
  for (int i = 0; i < 100000; ++i) long_text += "中文";
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::signal(SIGPIPE, SIG_IGN);
  std::thread writer([&] {
    for (std::string_view rest = long_text; !rest.empty();) {
      const ssize_t n = ::write(ends[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(n);
    }
    ::close(ends[1]);
  });
  try {
    EXPECT_EQ(read_text_file(fmt::format("/dev/fd/{}", ends[0]), "utf-8"),
              "\n" + long_text.substr(2));
  } catch (const read_error& e) {
    ADD_FAILURE() << e.what();
  }
  ::close(ends[0]);
  writer.join();
}

TEST(ReadTextFile, NamesTheFileItCannotRead) {
  try {
    read_text_file("/proc/self/mem", "utf-8");
    ADD_FAILURE() << "no failure";
  } catch (const read_error& e) {
    EXPECT_STREQ(e.what(), "read error: cannot read '/proc/self/mem': Input/output error");
  }
}

TEST(DecodeText, AnsiRejectsAnUndefinedByteFarIntoTheText) {
  std::string bytes;
  for (int i = 0; i < 30000; ++i) bytes += gbk_chinese;
  bytes += "\xAF\xFE";
  try {
    decode_text(bytes, "ANSI", "long");
    ADD_FAILURE() << "no failure";
  } catch (const read_error& e) {
    EXPECT_STREQ(e.what(),
                 "decode error: 'long' is not valid ANSI (GBK, code page 936): bytes 0xAF 0xFE "
                 "at byte offset 120000");
  }
}

// Sets an environment variable for as long as it lives.
class environment_variable {
 public:
  environment_variable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~environment_variable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// With no label the text is in the locale's character set; under a GBK locale that is read
// as "ANSI" is. The locale is made in a scratch folder.
TEST(ReadTextFile, NoLabelReadsTheLocaleCharacterSet) {
  scratch_dir dir;
  const auto made = testing::run_command(
      fmt::format("localedef -i zh_CN -f GBK {} 2>&1", (dir.path() / "zh_CN.GBK").string()));
  ASSERT_EQ(made.exit_code, 0) << made.output;
  const auto gbk_file = dir.write("gbk.txt", gbk_chinese);
  const auto undefined_byte = dir.write("ff.txt", "\xFF");
  const auto utf8_file = dir.write("utf8.txt", "中文");
  environment_variable locale_path("LOCPATH", dir.path().string());
  {
    environment_variable locale("LC_ALL", "zh_CN.GBK");
    EXPECT_EQ(read_text_file(gbk_file, std::nullopt), "中文");
    EXPECT_THROW(read_text_file(utf8_file, std::nullopt), read_error);
    EXPECT_THROW(read_text_file(undefined_byte, std::nullopt), read_error);
  }
  for (const char* utf8_locale : {"C", "POSIX", "C.UTF-8", "no_such_locale"}) {
    environment_variable locale("LC_ALL", utf8_locale);
    EXPECT_EQ(read_text_file(utf8_file, std::nullopt), "中文") << utf8_locale;
  }
}

TEST(ReadTextFile, LongGb18030TextSurvivesChunkBoundaries) {
  std::string bytes, expected;
  for (int i = 0; i < 40000; ++i) {
    bytes += gbk_chinese;
    bytes += "\r\n";
    expected += "中文\n";
  }
  scratch_dir dir;
  EXPECT_EQ(read_text_file(dir.write("long.txt", bytes), "gb18030"), expected);
}

// U+20000 placed at every unit offset around every multiple of 4,096 UTF-16 units up to
// 65,536, so that whatever power of two the decoder converts at a time, some text puts the
// character's surrogate pair across a boundary. GBK holds no such character.
TEST(DecodeText, KeepsSupplementaryCharactersAcrossBufferBoundaries) {
  const struct {
    std::string_view name;
    std::string_view label, bom, a, ideograph;
  } encodings[] = {
      {"utf-8", "utf-8", "", "a", "\xF0\xA0\x80\x80"},
      {"gb18030", "gb18030", "", "a", "\x95\x32\x82\x36"},
      {"utf-16le bom", "Unicude", "\xFF\xFE", "a\0"sv, "\x40\xD8\x00\xDC"sv},
      {"utf-16be bom", "Unicude", "\xFE\xFF", "\0a"sv, "\xD8\x40\xDC\x00"sv},
      {"utf-16 no bom", "Unicude", "", "a\0"sv, "\x40\xD8\x00\xDC"sv},
  };
  for (const auto& e : encodings) {
    for (std::size_t boundary = 4096; boundary <= 65536; boundary += 4096) {
      for (std::size_t before = boundary - 2; before <= boundary + 1; ++before) {
        SCOPED_TRACE(fmt::format("{}, {} units before", e.name, before));
        std::string bytes(e.bom);
        for (std::size_t i = 0; i < before; ++i) bytes += e.a;
        bytes += e.ideograph;
        bytes += e.a;
        const std::string text = decode_text(bytes, std::string(e.label), "walk");
        ASSERT_EQ(text, std::string(before, 'a') + "\U00020000a");
      }
    }
  }
}

// The text, or the failure's message, of decoding bytes whole.
std::string decoded_whole(std::string_view bytes, const std::optional<std::string>& label) {
  try {
    return decode_text(bytes, label, "blocks");
  } catch (const read_error& e) {
    return e.what();
  }
}

// The same, with the bytes handed to a decoder in blocks of block_size.
std::string decoded_in_blocks(std::string_view bytes, const std::optional<std::string>& label,
                              std::size_t block_size) {
  try {
    text_decoder decoder(label, "blocks");
    std::string text;
    for (std::size_t at = 0;; at += block_size) {
      const bool last = at + block_size >= bytes.size();
      decoder.decode(bytes.substr(std::min(at, bytes.size()), block_size), last, text);
      if (last) return text;
    }
  } catch (const read_error& e) {
    return e.what();
  }
}

// Every text above and some longer ones, cut into blocks of every size: the blocks cut
// characters, CR LF pairs, byte-order marks and bad bytes anywhere, and change nothing.
TEST(TextDecoder, BlocksOfAnySizeDecodeAsTheWhole) {
  std::vector<read_case> cases(std::begin(read_cases), std::end(read_cases));
  const std::string mixed = "中文\r\n第二\r\r\n行😀\r";
  const std::string bad_late = mixed + "\xE6\x96中";
  const std::string gbk_private_use = "\xD6\xD0\r\n\xCE\xC4\xAA\xA1\xD6\xD0";
  std::string utf16 = "\xFF\xFE";
  for (char16_t unit : u"中文\r\n第二\r😀") {
    utf16 += static_cast<char>(unit & 0xFF);
    utf16 += static_cast<char>(unit >> 8);
  }
  // These are compared with decoding them whole, not with a text of their own.
  cases.push_back({"mixed utf-8", mixed, "utf-8", {}});
  cases.push_back({"mixed gb18030", "\xD6\xD0\r\n\xCE\xC4\r\r\n\x95\x32\x82\x36\r", "gb18030", {}});
  cases.push_back({"mixed utf-16", utf16, "Unicude", {}});
  cases.push_back({"ansi user-defined area late", gbk_private_use, "ANSI", {}});
  cases.push_back({"utf-8 bad late", bad_late, "utf-8", {}});
  for (const read_case& c : cases) {
    if (c.label == "latin-9") continue;
    const std::string whole = decoded_whole(c.bytes, c.label);
    for (std::size_t block_size = 1; block_size <= c.bytes.size() + 1; ++block_size) {
      SCOPED_TRACE(fmt::format("{}, blocks of {}", c.name, block_size));
      ASSERT_EQ(decoded_in_blocks(c.bytes, c.label, block_size), whole);
    }
  }
}

// A file read in blocks comes in pieces that end at line feeds and make up its whole text,
// also when the pieces are taken and other strings left in their place, and when the
// blocks grow from a small first one.
TEST(ReadTextFile, InBlocksGivesTheWholeTextAtLineFeeds) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += fmt::format("第{}行\r\n中文", i);
  scratch_dir dir;
  const auto path = dir.write("lines.txt", bytes);
  for (const auto& [block_size, first_block_size] : {std::pair<std::size_t, std::size_t>{1, 1},
                                                     {7, 7},
                                                     {7, 1},
                                                     {4096, 4096},
                                                     {4096, 5},
                                                     {1 << 20, 1 << 20},
                                                     {1 << 20, 100}}) {
    SCOPED_TRACE(fmt::format("blocks of {} from {}", block_size, first_block_size));
    for (const bool take : {false, true}) {
      std::string text;
      std::size_t read = 0;
      read_text_file_in_blocks(
          path, "utf-8", block_size,
          [&](std::string& piece, std::size_t bytes_read) {
            EXPECT_GE(bytes_read, read);
            read = bytes_read;
            text += piece;
            if (read < bytes.size()) {
              EXPECT_TRUE(piece.ends_with('\n'));
            }
            if (take) {
              std::string left = "左";
              piece.swap(left);
            }
          },
          0, first_block_size);
      EXPECT_EQ(read, bytes.size());
      EXPECT_EQ(text, read_text_file(path, "utf-8"));
    }
  }
}

TEST(DetectEncoding, ByteOrderMarkThenUtf8ThenGb18030) {
  const struct {
    std::string_view bytes;
    std::string_view label;
  } cases[] = {
      {"", "utf-8"},
      {"plain ASCII\n", "utf-8"},
      {"中文", "utf-8"},
      {"\xEF\xBB\xBF中文", "utf-8"},
      {"\xFF\xFE\x2D\x4E", "Unicude"},
      {"\xFE\xFF\x4E\x2D", "Unicude"},
      {gbk_chinese, "gb18030"},
      {"中文\xD6", "gb18030"},  // UTF-8 but for a lone byte at the end
      {"\xEF\xBB", "gb18030"},
      {"\xEF\xBB\xBF\xD6\xD0", "utf-8"},
      {"a中", "utf-8"},
  };
  // A file is told the same way, read in blocks; a UTF-8 byte-order mark is skipped.
  scratch_dir dir;
  for (const auto& c : cases) {
    EXPECT_EQ(detect_encoding(c.bytes), c.label) << testing::shell_quote(c.bytes);
    const detected_encoding file = detect_file_encoding(dir.write("detect.txt", c.bytes));
    EXPECT_EQ(file.label, c.label) << testing::shell_quote(c.bytes);
    EXPECT_EQ(file.skip, c.bytes.size() - without_utf8_bom(c.bytes).size());
  }
  std::string long_text(5 << 20, 'a');
  EXPECT_EQ(detect_file_encoding(dir.write("long.txt", long_text + "中")).label, "utf-8");
  EXPECT_EQ(detect_file_encoding(dir.write("long.txt", long_text + "\xD6")).label, "gb18030");
  EXPECT_EQ(without_utf8_bom("\xEF\xBB\xBF中文"), "中文");
  EXPECT_EQ(without_utf8_bom("中文"), "中文");
}

}  // namespace
}  // namespace molan
