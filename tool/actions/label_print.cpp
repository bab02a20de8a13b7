/*
 * Maps a label size to its picture file and prints it between a reset and a page feed.
 */
#include "actions/label_print.h"

#include <string>

#include "actions/run_files.h"
#include "pelcor.h"

namespace zqravelo::actions {

std::string_view LabelPicturePath(LabelSize size) {
  return size == LabelSize::k60x40 ? "src/60-40.jpg" : "src/40-30.jpg";
}

void PrintLabel(const char* picturePath) {
  ZqInitprint();
  ZqSetAlign(2);
  ZqprintRPicture(picturePath);
  ZqSetAlign(0);
  ZqNextPage();
}

// The temporary path string outlives the inner call, so c_str() stays valid throughout.
void PrintLabel(LabelSize size) { PrintLabel(RunFile(LabelPicturePath(size)).c_str()); }

}  // namespace zqravelo::actions
