// pelcor render, run as a program: pictures of the pages, one file or one
// per page, the explanation, and clear failures.
#include <gtest/gtest.h>

#include <fstream>

#include "support/child_process.h"
#include "raster/picture_loader.h"
#include "support/temp_work_dir.h"
#include "virtual_printer/interpreter.h"

namespace pelcor_cli {
namespace {

namespace fs = std::filesystem;
using pelcor::test::RunToEnd;
using Bytes = std::vector<std::uint8_t>;

// Runs the pelcor program as a child process and compares its pictures, dot by dot, with the pages
// vprinter::Render makes in this process from the same bytes. The fixture writes the command
// stream to a temporary folder before a test body starts. The body passes that path to the
// program, checks the exit code, and then loads the PNG the run left behind. The tests for the
// explanation and for wrong usage compare printed text and exit codes instead of dots.
const std::string kPelcor = PELCOR_COMMAND;

// Two pages: text and a 16 × 4 picture, a full cut, then one more line.
const Bytes kTwoPages = {0x1B, 0x40, 'H',  'i',  0x0A, 0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x04, 0x00,
                         0xFF, 0x00, 0x0F, 0xF0, 0xAA, 0x55, 0x81, 0x18, 0x1D, 0x56, 0x00, 'b',  0x0A};

fs::path WriteStream(const fs::path& folder, const Bytes& bytes) {
  const fs::path path = folder / "cmd.dat";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // child process opens the file. A second call for the same folder overwrites cmd.dat.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

pelcor::raster::Picture Load(const fs::path& png) {
  return pelcor::raster::LoadPicture(png.c_str(), pelcor::raster::PictureFormat::Png);
}

// The picture holds the page's dots from row `top` on.
void ExpectPageAt(const pelcor::raster::Picture& picture, const vprinter::Page& page, int top) {
  // The loops follow the page's size, so surplus picture rows go unnoticed here; the callers
  // compare heights first.
  for (int y = 0; y < page.Length(); ++y) {
    for (int x = 0; x < page.Width(); ++x)
      ASSERT_EQ(picture.IsDark(x, top + y), page.Dot(x, y)) << x << "," << y;
  }
}

class RenderCommand : public ::testing::Test {
 protected:
  // Must stay above input_: members are initialised in declaration order, and input_ writes its
  // file into this folder.
  pelcor::test::TempWorkDir folder_;
  fs::path input_ = WriteStream(folder_.Path(), kTwoPages);
  vprinter::RenderResult expected_ = vprinter::Render(kTwoPages);
};

TEST_F(RenderCommand, OneFileHoldsEveryPageWithACutLineBetween) {
  const fs::path out = folder_.Path() / "paper.png";
  const auto result = RunToEnd({kPelcor, "render", input_.string(), "-o", out.string()});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  ASSERT_EQ(expected_.pages.size(), 2u);
  const pelcor::raster::Picture picture = Load(out);
  const int gap = 16;
  ASSERT_EQ(picture.Height(), expected_.pages[0].Length() + gap + expected_.pages[1].Length());
  ExpectPageAt(picture, expected_.pages[0], 0);
  ExpectPageAt(picture, expected_.pages[1], expected_.pages[0].Length() + gap);
}

TEST_F(RenderCommand, FolderGetsOnePicturePerPage) {
  // The trailing slash stays in the argument, and nothing here creates the folder before the run.
  const fs::path out = folder_.Path() / "pages/";
  const auto result = RunToEnd({kPelcor, "render", input_.string(), "-o", out.string(), "--width", "384"});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  vprinter::PrinterConfig narrow;
  // Has to equal the --width argument above, or the reference pages would be laid out for other
  // paper.
  narrow.widthDots = 384;
  const vprinter::RenderResult expected = vprinter::Render(kTwoPages, narrow);
  for (std::size_t i = 0; i < 2; ++i) {
    const fs::path page = out / ("page-000" + std::to_string(i + 1) + ".png");
    const pelcor::raster::Picture picture = Load(page);
    ASSERT_EQ(picture.Width(), 384) << page;
    ASSERT_EQ(picture.Height(), expected.pages[i].Length()) << page;
    ExpectPageAt(picture, expected.pages[i], 0);
  }
  EXPECT_FALSE(fs::exists(out / "page-0003.png"));
}

TEST_F(RenderCommand, ExplainListsEveryCommandWithItsOffset) {
  const auto result = RunToEnd({kPelcor, "render", "--explain", input_.string()});
  ASSERT_EQ(result.exitCode, 0);
  // Offsets count from the start of the stream: the raster command at 0x0005 has 8 header bytes
  // and 2 × 4 data bytes, so the cut follows at 0x0015.
  EXPECT_EQ(result.output,
            "0x0000  ESC @     initialise: modes back to their defaults, line buffer cleared\n"
            "0x0002  text      \"Hi\"\n"
            "0x0004  LF        print the line and feed 30 dots\n"
            "0x0005  GS v 0    raster 16×4 dots, normal\n"
            "0x0015  GS V      full cut\n"
            "0x0018  text      \"b\"\n"
            "0x0019  LF        print the line and feed 30 dots\n");
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  // 2 for wrong usage, 1 for an input file that is not there, 0 for help.
  int status;
};

TEST_F(RenderCommand, WrongUsageAndMissingFilesFailClearly) {
  const std::string in = input_.string();
  const UsageCase cases[] = {
      {"no_command", {}, 2},
      {"unknown_command", {"paint"}, 2},
      {"no_input", {"render", "-o", "x.png"}, 2},
      {"no_output", {"render", in}, 2},
      {"bad_width", {"render", in, "-o", "x.png", "--width", "500"}, 2},
      {"unknown_option", {"render", in, "--colour"}, 2},
      {"missing_input", {"render", "/nonexistent/cmd.dat", "-o", "x.png"}, 1},
      {"help", {"render", "--help"}, 0},
      {"program_help", {"--help"}, 0},
  };
  for (const UsageCase& c : cases) {
    std::vector<std::string> argv = {kPelcor};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(RunToEnd(argv).exitCode, c.status) << c.name;
  }
  EXPECT_FALSE(fs::exists("x.png"));
  const auto help = RunToEnd({kPelcor, "--help"});
  // The spaces around the name match an indented entry in the command list, not the word inside a
  // sentence.
  EXPECT_NE(help.output.find("  render "), std::string::npos);
  EXPECT_NE(help.output.find("  emulate "), std::string::npos);
}

TEST_F(RenderCommand, BrokenCommandsDoNotStopTheRendering) {
  // 0x1B 0x99 stands between two good lines, and the raster header at the end breaks off after its
  // first width byte. The two lines at 30 dots each give the height of 60 expected below.
  const Bytes broken = {'a', 0x0A, 0x1B, 0x99, 'b', 0x0A, 0x1D, 0x76, 0x30, 0x00, 0x10};
  const fs::path in = WriteStream(folder_.Path(), broken);
  const fs::path out = folder_.Path() / "broken.png";
  const auto result = RunToEnd({kPelcor, "render", in.string(), "-o", out.string()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(Load(out).Height(), 60);
}

}  // namespace
}  // namespace pelcor_cli
