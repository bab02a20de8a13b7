#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vprinter {

// A block of one-bit dots (1 = ink), rows of packed bytes with the leftmost
// dot in the most significant bit: the layout of a raster bit image, so
// pictures, glyphs and codes can all be laid onto the paper a byte at a time.
struct DotBlock {
  int width = 0;
  int height = 0;
  std::size_t bytesPerRow = 0;
  std::vector<std::uint8_t> bits;

  DotBlock() = default;
  DotBlock(int w, int h);

  bool Empty() const { return width <= 0 || height <= 0; }
  const std::uint8_t* Row(int y) const { return bits.data() + static_cast<std::size_t>(y) * bytesPerRow; }
  std::uint8_t* Row(int y) { return bits.data() + static_cast<std::size_t>(y) * bytesPerRow; }
  bool Dot(int x, int y) const;
  void Set(int x, int y);
  void FillRect(int x, int y, int w, int h);  // clipped to the block
};

// One page of paper: a fixed width in dots and a length that grows as the
// paper moves. Rows are only allocated up to the last one that has ink, so
// feeding blank paper costs nothing; the length says how far the paper moved.
class Page {
 public:
  // maxLength: rows beyond it are not kept (the paper of one page is cut off
  // there), which bounds the memory of a page whatever the stream says.
  explicit Page(int widthDots, int maxLength = 1 << 16);

  int Width() const { return width_; }
  std::size_t BytesPerRow() const { return bytesPerRow_; }
  // Where the head is: rows of paper fed so far.
  int Position() const { return position_; }
  // The page's length: the paper fed, or further down when ink was laid
  // below the head (a picture, before the paper moves on).
  int Length() const { return position_ > inkRows_ ? position_ : inkRows_; }
  bool HasInk() const { return inkRows_ > 0; }

  int MaxLength() const { return maxLength_; }
  // Moves the paper on by `rows`, never past MaxLength(); false when it
  // had to stop there.
  bool Advance(int rows);

  // ORs the block in with its top-left corner at (x, y); parts outside the
  // page width are cut off. Rows beyond the current length extend the page.
  void Lay(const DotBlock& block, int x, int y);
  // The same for one packed row of `widthDots` dots.
  void LayRow(const std::uint8_t* bits, int widthDots, int x, int y);

  bool Dot(int x, int y) const;
  // A row of the page; rows never inked read as blank.
  const std::uint8_t* Row(int y) const;
  // The first `rows` rows (at most Length()), as paper torn off there.
  Page Top(int rows) const;

 private:
  std::uint8_t* WritableRow(int y);

  int width_;
  std::size_t bytesPerRow_;
  int position_ = 0;
  int maxLength_;
  int inkRows_ = 0;  // rows allocated
  std::vector<std::uint8_t> bits_;
  std::vector<std::uint8_t> blankRow_;
};

// The block with every dot repeated `wide` times across and `tall` times down.
DotBlock Scaled(const DotBlock& block, int wide, int tall);

// ORs `widthDots` packed dots from src into dst starting at dot `x` of dst,
// never writing past dstWidthDots.
void OrBits(std::uint8_t* dst, int dstWidthDots, const std::uint8_t* src, int widthDots, int x);

}  // namespace vprinter
