/*
 * Reads a printer's byte stream with one cursor that moves from command to command. Each command
 * is recognised by its first bytes and noted by name, and the dots of raster bands are added to a
 * single picture. The first thing that does not fit ends the reading with an error, and what was
 * read before it is kept. PaperCommands later filters by those names, so the texts used in both
 * places must agree.
 */
#include "gs_v0_stream.h"

namespace pelcor::test {

namespace {

// Holds a reference, so the bytes must outlive it. Has must be asked before a byte is read, since
// the indexing itself checks nothing.
struct Reader {
  const std::vector<std::uint8_t>& bytes;
  std::size_t at = 0;
  bool Has(std::size_t n) const { return at + n <= bytes.size(); }
  bool Starts(std::initializer_list<std::uint8_t> prefix) const {
    if (!Has(prefix.size())) return false;
    std::size_t i = at;
    for (std::uint8_t b : prefix) {
      if (bytes[i++] != b) return false;
    }
    return true;
  }
};

// Expects the cursor on the command's first byte. Width and height follow the 4 command bytes, low
// byte first: 0x2C 0x01 means 0x012C = 300.
bool ReadBand(Reader& in, PrintedStream& out) {
  if (!in.Has(8)) return false;
  const int widthBytes = in.bytes[in.at + 4] | (in.bytes[in.at + 5] << 8);
  const int height = in.bytes[in.at + 6] | (in.bytes[in.at + 7] << 8);
  in.at += 8;
  const std::size_t dataBytes = static_cast<std::size_t>(widthBytes) * static_cast<std::size_t>(height);
  if (!in.Has(dataBytes)) return false;
  // A width of 0 means that no band has been read yet; the first one sets it for the rest.
  if (out.widthBytes != 0 && out.widthBytes != widthBytes) return false;
  out.widthBytes = widthBytes;
  for (int y = 0; y < height; ++y) {
    std::vector<bool> row(static_cast<std::size_t>(widthBytes) * 8);
    for (std::size_t x = 0; x < row.size(); ++x) {
      const std::uint8_t byte = in.bytes[in.at + static_cast<std::size_t>(y * widthBytes) + x / 8];
      // Dot 10 is in byte 1 under the mask 0x80 >> 2 = 0x20.
      row[x] = (byte & (0x80 >> (x % 8))) != 0;
    }
    out.rows.push_back(std::move(row));
  }
  in.at += dataBytes;
  return true;
}

}  // namespace

PrintedStream ReadPrintedStream(const std::vector<std::uint8_t>& bytes) {
  PrintedStream out;
  Reader in{bytes};
  while (in.at < bytes.size()) {
    const std::size_t start = in.at;
    if (in.Starts({0x1B, 0x40})) {
      out.commands.push_back("ESC @");
      in.at += 2;
    } else if (in.Starts({0x1D, 0x76, 0x30, 0x00})) {
      // Noted before the band is read, so a broken band still appears among the commands.
      out.commands.push_back("GS v 0");
      if (!ReadBand(in, out)) {
        out.error = "broken GS v 0 band at offset " + std::to_string(start);
        return out;
      }
    } else if (in.Starts({0x1D, 0x56, 0x42, 0x00})) {
      out.commands.push_back("GS V 66 0");
      in.at += 4;
    } else if (in.Starts({0x1B, 0x70, 0x00}) && in.Has(5)) {
      out.commands.push_back("ESC p");
      in.at += 5;
    } else if (in.Starts({0x10, 0x04}) && in.Has(3)) {
      out.commands.push_back("DLE EOT " + std::to_string(bytes[in.at + 2]));
      in.at += 3;
    } else if (in.Starts({0x1D, 0x61}) && in.Has(3)) {
      out.commands.push_back("GS a " + std::to_string(bytes[in.at + 2]));
      in.at += 3;
    } else if (in.Starts({0x1D, 0x72}) && in.Has(3)) {
      out.commands.push_back("GS r " + std::to_string(bytes[in.at + 2]));
      in.at += 3;
    } else if (in.Starts({0x1B, 0xFD}) && in.Has(3)) {
      out.commands.push_back("ESC FD " + std::to_string(bytes[in.at + 2]));
      in.at += 3;
    } else {
      // A known command cut short by the end of the stream also lands here, because its length
      // check fails.
      out.error = "unknown byte at offset " + std::to_string(start);
      return out;
    }
  }
  return out;
}

std::vector<std::string> PaperCommands(const PrintedStream& stream) {
  std::vector<std::string> commands;
  for (const std::string& command : stream.commands) {
    // rfind from position 0 can match only at the start, so the number after the name does not
    // matter.
    const bool request = command.rfind("DLE EOT", 0) == 0 || command.rfind("GS a", 0) == 0 ||
                         command.rfind("GS r", 0) == 0;
    if (!request) commands.push_back(command);
  }
  return commands;
}

}  // namespace pelcor::test
