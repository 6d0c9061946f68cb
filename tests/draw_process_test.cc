// Starting molan-draw from the command-line tool: arguments passed as they are, the table
// through standard input, and a program that ends early or is missing.
#include "cli/draw_process.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace molan {
namespace {

TEST(DrawProcess, RunsMolanDrawWithArgumentsAsTheyAre) {
  testing::scratch_dir dir;
  const auto cloud = dir.path() / "a b;$(touch x)'.svg";
  std::string table = "词语\t词性\t数量\t词频占比\n";
  for (int i = 0; i < 30; ++i)
    table += "词" + std::to_string(i) + "\tn\t" + std::to_string(100 - i) + "\t1%\n";
  EXPECT_EQ(
      run_draw_program(draw_program_path(), {"--cloud", cloud.string(), "--top", "20"}, table), 0);
  EXPECT_NE(testing::read_file(cloud).find(">词0</text>"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
  EXPECT_EQ(run_draw_program(draw_program_path(), {"--cloud", cloud.string(), "--top", "5"}, table),
            2);
}

TEST(DrawProcess, ExitStatusAndFailures) {
  const std::string large(8 << 20, 'x');
  EXPECT_EQ(run_draw_program("/bin/true", {}, large), 0) << "a reader that quits early";
  EXPECT_EQ(run_draw_program("/bin/false", {}, "table"), 1);
  EXPECT_EQ(run_draw_program("/bin/sh", {"-c", "kill -TERM $$"}, ""), 128 + 15);
  try {
    run_draw_program("/nonexistent/molan-draw", {}, "");
    ADD_FAILURE() << "no error";
  } catch (const draw_error& e) {
    EXPECT_STREQ(e.what(),
                 "draw error: cannot run '/nonexistent/molan-draw': No such file or directory");
  }
}

}  // namespace
}  // namespace molan
