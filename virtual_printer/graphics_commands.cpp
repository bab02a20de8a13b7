// The interpreter: GS ( L and GS 8 L, the graphics commands. Pictures stored
// in the print buffer (fn 112, 113) and printed by fn 50; NV graphics kept by
// key code (fn 67, 68), printed (69), deleted (65, 66) and listed (64); the
// memory requests (48, 51) answered through events.
#include <algorithm>
#include <cstring>

#include "interpreter_state.h"

namespace vprinter {

using namespace detail;
namespace gs = pelcor::escpos::gs;

namespace {

// Functions 48 to 52 may be sent as their number less 48.
int FunctionNumber(std::uint8_t fn) { return fn <= 4 ? fn + 48 : fn; }

// A key is its two character codes packed high byte first: "AB" is 0x4142.
std::string KeyName(int key) {
  const auto c1 = static_cast<char>(key >> 8), c2 = static_cast<char>(key & 0xFF);
  return std::string("\"") + c1 + c2 + "\"";
}

bool IsKeyCode(std::uint8_t kc) { return kc >= 32 && kc <= 126; }

std::string Size(int width, int height) { return std::to_string(width) + "×" + std::to_string(height); }

// The bytes of one colour: rows of whole bytes, or columns of 8-dot bytes.
std::size_t DataBytes(bool columns, int width, int height) {
  // For 10 x 20 dots, rows take 2 bytes each, 40 in all, and columns take 3 bytes each, 30 in all.
  // The size_t operands keep the product out of int.
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  return columns ? w * ((h + 7) / 8) : (w + 7) / 8 * h;
}

// Clears the dots past the width in the last byte of each row: the padding
// of a row carries no ink.
void ClearPadding(DotBlock& dots) {
  // A width that fills its last byte must leave here, because the shift below would then be by 8
  // and the mask would wipe that byte.
  if (dots.width % 8 == 0) return;
  // A width of 10 leaves 2 dots in the last byte, so the mask is 0xC0.
  const auto mask = static_cast<std::uint8_t>(0xFF << (8 - dots.width % 8));
  for (int y = 0; y < dots.height; ++y) dots.Row(y)[dots.bytesPerRow - 1] &= mask;
}

}  // namespace

// Routes one graphics command by its m and fn bytes. The header bytes lead up to m, and body is
// the declared length from m on. The result is the number of bytes taken, or kNeedMore, which is
// returned before any note is written or state changed.
std::size_t Interpreter::State::GraphicsCommand(std::size_t at, const std::uint8_t* p, std::size_t n,
                                                std::size_t header, std::uint64_t body, const std::string& name) {
  if (n < header) return kNeedMore;
  const std::uint64_t length = header + body;
  // Too short to hold both m and fn; the command is taken whole with its 0 or 1 body bytes.
  if (body < 2) {
    if (n < length) return kNeedMore;
    return Malformed(at, name, "no function", static_cast<std::size_t>(length));
  }
  if (n < header + 2) return kNeedMore;
  const std::uint8_t* b = p + header;
  if (b[0] != gs::kGraphicsM) return GraphicsRejected(at, name, "m " + std::to_string(b[0]), header, length);
  const int fn = FunctionNumber(b[1]);
  // Definitions go on with whatever has arrived, as their picture data can be long and is taken
  // piece by piece afterwards.
  if (fn == gs::kGraphicsDefineRaster || fn == gs::kGraphicsDefineColumn || fn == gs::kGraphicsStoreRaster ||
      fn == gs::kGraphicsStoreColumn) {
    return GraphicsDefinition(at, b, n - header, fn, name, header, body);
  }
  // The other functions are a few bytes long: one that declares more is
  // not what it says, and is passed over without waiting for its bytes.
  static constexpr struct {
    int fn;
    // Counts the whole body, m and fn included: deleting a key takes 4 bytes (m, fn and the two
    // key bytes), and printing one takes 6 with its two scale bytes.
    std::uint64_t body;
  } kFixed[] = {{gs::kGraphicsCapacity, 2},    {gs::kGraphicsDotDensity, 4}, {gs::kGraphicsPrintBuffer, 2},
                {gs::kGraphicsRemaining, 2},   {gs::kGraphicsKeyList, 4},    {gs::kGraphicsDeleteAll, 5},
                {gs::kGraphicsDeleteKey, 4},   {gs::kGraphicsPrintKey, 6}};
  const auto fixed = std::find_if(std::begin(kFixed), std::end(kFixed), [fn](const auto& f) { return f.fn == fn; });
  if (fixed == std::end(kFixed)) {
    Note(at, name, "function " + std::to_string(fn) + " not drawn: " + std::to_string(length) + " bytes skipped");
    Emit(PrinterEvent::Kind::kOther, at, name + " function " + std::to_string(fn) + " skipped", fn);
    return SkipBody(at, header, body, name);
  }
  if (body != fixed->body) {
    return GraphicsRejected(at, name,
                            "function " + std::to_string(fn) + " of " + std::to_string(body) + " bytes, not " +
                                std::to_string(fixed->body),
                            header, length);
  }
  if (n < length) return kNeedMore;
  return GraphicsRequest(at, b, fn, name, static_cast<std::size_t>(length));
}

// Reports a refused command, takes its first bytes and leaves the remainder to be dropped as it
// arrives. taken must not exceed length, because the subtraction is unsigned; callers pass the
// header alone, or the header and parameters once the body is known to hold them.
std::size_t Interpreter::State::GraphicsRejected(std::size_t at, const std::string& name, const std::string& why,
                                                 std::size_t taken, std::uint64_t length) {
  Malformed(at, name, why + " (" + std::to_string(length) + " bytes)", taken);
  return SkipBody(at, taken, length - taken, name);
}

// Carries out a short function whose bytes have all arrived. GraphicsCommand has matched the body
// length to the function, which is what allows each case to read b[2] to b[5] without checking
// again.
std::size_t Interpreter::State::GraphicsRequest(std::size_t at, const std::uint8_t* b, int fn,
                                                const std::string& name, std::size_t length) {
  switch (fn) {
    case gs::kGraphicsCapacity:
    case gs::kGraphicsRemaining: {
      const bool all = fn == gs::kGraphicsCapacity;
      // nvGraphicsUsed includes the fixed overhead of each picture, so the memory left is less
      // than the picture data alone would suggest.
      const std::size_t bytes = all ? kNvGraphicsCapacity : kNvGraphicsCapacity - nvGraphicsUsed;
      const std::string what = all ? "NV graphics capacity" : "NV graphics memory left";
      Note(at, name, what + " request (" + std::to_string(bytes) + " bytes)");
      Emit(PrinterEvent::Kind::kGraphicsMemoryRequest, at, what + " " + std::to_string(bytes), fn,
           static_cast<int>(bytes));
      return length;
    }
    case gs::kGraphicsDotDensity:
      Note(at, name, "reference dot density " + std::to_string(b[2]) + ", " + std::to_string(b[3]) +
                         " (graphics drawn a dot a dot)");
      return length;
    case gs::kGraphicsPrintBuffer:
      if (!bufferedGraphics) {
        Note(at, name, "print the graphics in the print buffer: none stored");
        return length;
      }
      Note(at, name,
           "print the graphics in the print buffer, " + Size(bufferedGraphics->graphics.width,
                                                             bufferedGraphics->graphics.height) +
               " dots at ×" + std::to_string(bufferedGraphics->wide) + " ×" +
               std::to_string(bufferedGraphics->tall) + ", " + AlignName(align));
      // PrintGraphics works on a reference into bufferedGraphics, so the reset has to follow it.
      // The reset also makes the picture print once: a second request finds none stored.
      PrintGraphics(bufferedGraphics->graphics, bufferedGraphics->wide, bufferedGraphics->tall);
      bufferedGraphics.reset();
      return length;
    case gs::kGraphicsKeyList: {
      if (!std::equal(b + 2, b + 4, gs::kGraphicsKeyListAsk))
        return Malformed(at, name, "key code list request without \"KC\"", length);
      // The keys are copied out as pairs of bytes, so the later blocks come from this list even if
      // graphics are defined or deleted in between.
      KeyListReply reply;
      for (const auto& [key, stored] : nvGraphics) {
        reply.keys.push_back(static_cast<std::uint8_t>(key >> 8));
        reply.keys.push_back(static_cast<std::uint8_t>(key & 0xFF));
      }
      // Replaces any list still being sent. It has to be in place before SendKeyListBlock, which
      // reads from it.
      keyList = std::move(reply);
      Note(at, name, "NV graphics key code list request (" + std::to_string(nvGraphics.size()) + " keys)");
      SendKeyListBlock(at);
      return length;
    }
    case gs::kGraphicsDeleteAll:
      if (!std::equal(b + 2, b + 5, gs::kGraphicsDeleteAllAsk))
        return Malformed(at, name, "delete all without \"CLR\"", length);
      // The count is noted before the map is cleared.
      Note(at, name, "delete all " + std::to_string(nvGraphics.size()) + " NV graphics");
      Emit(PrinterEvent::Kind::kSetting, at, "NV graphics deleted: all");
      nvGraphics.clear();
      nvGraphicsUsed = 0;
      return length;
    case gs::kGraphicsDeleteKey: {
      const int key = b[2] << 8 | b[3];
      const auto found = nvGraphics.find(key);
      Note(at, name,
           "delete NV graphics " + KeyName(key) + (found == nvGraphics.end() ? " (none by that key)" : ""));
      if (found != nvGraphics.end()) {
        // The size is given back before the erase, which invalidates found.
        nvGraphicsUsed -= found->second.bytes;
        nvGraphics.erase(found);
        Emit(PrinterEvent::Kind::kSetting, at, "NV graphics deleted: " + KeyName(key), key);
      }
      return length;
    }
    case gs::kGraphicsPrintKey: {
      const int key = b[2] << 8 | b[3], wide = b[4], tall = b[5];
      // Only the plain numbers 1 and 2 are accepted, separately for width and height.
      if (wide < 1 || wide > 2 || tall < 1 || tall > 2)
        return Malformed(at, name, "NV graphics scale " + std::to_string(wide) + "×" + std::to_string(tall), length);
      const auto found = nvGraphics.find(key);
      if (found == nvGraphics.end()) return Malformed(at, name, "no NV graphics " + KeyName(key), length);
      const Graphics& graphics = found->second.graphics;
      Note(at, name,
           "print NV graphics " + KeyName(key) + ", " + Size(graphics.width, graphics.height) + " dots at ×" +
               std::to_string(wide) + " ×" + std::to_string(tall) + ", " + AlignName(align));
      // The picture stays stored and can be printed again, unlike the one in the print buffer.
      PrintGraphics(graphics, wide, tall);
      return length;
    }
    default: return length;  // not reached: GraphicsCommand sends only the functions above
  }
}

// Checks the ten parameter bytes of a definition and prepares graphicsData for the picture. It
// takes only the header and parameters; the picture bytes that follow go through GraphicsData.
// Every refusal happens before graphicsData is set, so none leaves a half-started picture behind.
std::size_t Interpreter::State::GraphicsDefinition(std::size_t at, const std::uint8_t* b, std::size_t available,
                                                   int fn, const std::string& name, std::size_t header,
                                                   std::uint64_t body) {
  // m fn, then a kc1 kc2 b (NV) or a bx by c (print buffer), then the size.
  constexpr std::size_t kParameters = 10;
  const std::uint64_t length = header + body;
  if (body < kParameters) return GraphicsRejected(at, name, "graphics without their size", header, length);
  if (available < kParameters) return kNeedMore;
  const bool nv = fn == gs::kGraphicsDefineRaster || fn == gs::kGraphicsDefineColumn;
  const bool columns = fn == gs::kGraphicsDefineColumn || fn == gs::kGraphicsStoreColumn;
  const int width = U16(b + 6), height = U16(b + 8);
  const std::size_t taken = header + kParameters;
  // From here on a refusal takes the parameters as well, leaving body - 10 bytes to be dropped.
  const auto reject = [&](const std::string& why) { return GraphicsRejected(at, name, why, taken, length); };
  if (b[2] != gs::kGraphicsMonochrome) return reject("tone " + std::to_string(b[2]) + " (one-bit graphics only)");
  // An empty picture is refused here, which also keeps the divisions by bytes per row or column in
  // GatherGraphics away from zero.
  if (width == 0 || height == 0) return reject("graphics of " + Size(width, height) + " dots");
  const std::size_t data = DataBytes(columns, width, height);
  GraphicsInProgress progress{.offset = at, .name = name, .function = fn, .columns = columns};
  progress.dataBytes = data;
  std::string meaning;
  if (nv) {
    const int key = b[3] << 8 | b[4], colours = b[5];
    if (!IsKeyCode(b[3]) || !IsKeyCode(b[4]))
      return reject("key code " + std::to_string(b[3]) + " " + std::to_string(b[4]));
    if (colours < 1 || colours > 2) return reject(std::to_string(colours) + " colours");
    // Each colour is one colour byte and its data. Two colours of 16 x 8 dots in rows make 10 + 2
    // * (1 + 16) = 44 bytes.
    const std::uint64_t expected = kParameters + static_cast<std::uint64_t>(colours) * (1 + data);
    if (body != expected) {
      return reject(std::to_string(body) + "-byte body where " + std::to_string(colours) + " colour(s) of " +
                    Size(width, height) + " dots take " + std::to_string(expected));
    }
    const auto existing = nvGraphics.find(key);
    // Redefining a key gives back the old picture's bytes: with 100 bytes left and 300 held under
    // the same key, a picture may need up to 400. The old one stays in place until the new one is
    // complete.
    const std::size_t freed = existing == nvGraphics.end() ? 0 : existing->second.bytes;
    const std::size_t needed = data * static_cast<std::size_t>(colours) + kNvGraphicsOverhead;
    if (needed > kNvGraphicsCapacity - nvGraphicsUsed + freed)
      return reject("NV graphics " + KeyName(key) + " of " + std::to_string(needed) + " bytes: memory full");
    progress.key = key;
    progress.colours = colours;
    // colourLeft is not set in this branch, because the data starts with a colour byte that
    // GraphicsData has to read first.
    progress.coloursToCome = colours;
    meaning = "define NV graphics " + KeyName(key) + ", " + Size(width, height) + " dots in " +
              (columns ? "columns" : "rows") + (colours > 1 ? " (the first colour drawn)" : "");
  } else {
    const int wide = b[3], tall = b[4], colour = b[5];
    if (wide < 1 || wide > 2 || tall < 1 || tall > 2)
      return reject("scale " + std::to_string(wide) + "×" + std::to_string(tall));
    // The colour is among the parameters here, so no colour byte precedes the data.
    if (body != kParameters + data) {
      return reject(std::to_string(body) + "-byte body where " + Size(width, height) + " dots take " +
                    std::to_string(kParameters + data));
    }
    // A well-formed picture in another colour is skipped without being reported as malformed, and
    // a picture already in the print buffer stays there.
    if (colour != gs::kGraphicsColour1) {
      Note(at, name, "colour " + std::to_string(colour - 48) + " graphics not drawn (one-colour paper): " +
                         std::to_string(length) + " bytes skipped");
      return SkipBody(at, taken, length - taken, name);
    }
    progress.wide = wide;
    progress.tall = tall;
    // The data follows directly, so the count starts at the full size and GraphicsData finishes
    // when it runs out.
    progress.colourLeft = data;
    progress.keepColour = true;
    meaning = "store graphics " + Size(width, height) + " dots in " + (columns ? "columns" : "rows") + " at ×" +
              std::to_string(wide) + " ×" + std::to_string(tall) + " in the print buffer";
  }
  // What can reach the paper is kept; the rest is passed over as it comes.
  progress.graphics = Graphics{DotBlock(std::min(width, page.Width()), height), width, height};
  // The block is no wider than the page, but graphics.width and graphics.height keep the declared
  // size, which the data layout, the alignment and the feed depend on.
  graphicsData = std::move(progress);
  Note(at, name, meaning);
  return taken;
}

// Takes the picture bytes of the definition in progress, in pieces of any size, and returns how
// many it used. It stops at the end of the picture even when more bytes are at hand, since those
// belong to the next command. graphicsData must be set.
std::size_t Interpreter::State::GraphicsData(const std::uint8_t* p, std::size_t n) {
  GraphicsInProgress& g = *graphicsData;
  std::size_t used = 0;
  while (used < n) {
    if (g.colourLeft == 0) {
      // An NV definition: each colour is led by its colour byte; the first
      // colour is kept, others are not drawn on one-colour paper.
      g.keepColour = p[used] == gs::kGraphicsColour1 && !g.haveColour;
      g.colourLeft = g.dataBytes;
      // Counted when a colour begins, so it reaches 0 during the last one. With two colours it
      // goes from 2 to 1 and then to 0, and the picture ends with the second colour's data.
      --g.coloursToCome;
      ++used;
      continue;
    }
    const std::size_t take = std::min(g.colourLeft, n - used);
    // Must run before colourLeft goes down, because GatherGraphics works out its position from it.
    if (g.keepColour) GatherGraphics(p + used, take);
    g.colourLeft -= take;
    used += take;
    if (g.colourLeft == 0) {
      // Set when the colour is complete, so a second block marked with the same colour is passed
      // over.
      if (g.keepColour) g.haveColour = true;
      if (g.coloursToCome <= 0) {
        // This resets graphicsData, after which g no longer refers to anything; the loop has to
        // end without touching it.
        FinishGraphicsData();
        break;
      }
    }
  }
  return used;
}

// Places n bytes of the kept colour in the dot block. The position comes from how much of the
// colour is left, so a piece may begin and end in the middle of a row or column. The caller keeps
// n within the current colour.
void Interpreter::State::GatherGraphics(const std::uint8_t* p, std::size_t n) {
  GraphicsInProgress& g = *graphicsData;
  DotBlock& dots = g.graphics.dots;
  // Where this piece starts in the colour's data.
  std::size_t index = g.dataBytes - g.colourLeft;
  if (g.columns) {
    // Bytes per column. At 20 dots high it is 3, so byte 7 belongs to column 2 and starts at dot
    // row 8.
    const std::size_t byteRows = (static_cast<std::size_t>(g.graphics.height) + 7) / 8;
    for (std::size_t i = 0; i < n; ++i, ++index) {
      const std::uint8_t byte = p[i];
      const auto x = static_cast<int>(index / byteRows);
      // Bytes without dots need no work, and columns past the kept width are dropped.
      if (byte == 0 || x >= dots.width) continue;
      const auto top = static_cast<int>(index % byteRows) * 8;
      // The last byte of a column can reach below the picture: at 20 dots high only its first 4
      // bits count.
      for (int bit = 0; bit < 8 && top + bit < dots.height; ++bit) {
        if ((byte >> (7 - bit)) & 1) dots.Set(x, top + bit);
      }
    }
    return;
  }
  // Taken from the declared width, not the kept one, because the data holds full rows even when
  // the block is narrower.
  const std::size_t rowBytes = (static_cast<std::size_t>(g.graphics.width) + 7) / 8;
  std::size_t done = 0;
  while (done < n) {
    const std::size_t row = index / rowBytes, column = index % rowBytes;
    // Up to the end of the row or of the piece. With 3-byte rows, 5 bytes from index 4 go as 2
    // bytes to row 1 and 3 bytes to row 2.
    const std::size_t span = std::min(n - done, rowBytes - column);
    // What lies past the kept part of the row is skipped, and a copy that crosses its end is cut
    // there.
    if (column < dots.bytesPerRow) {
      std::memcpy(dots.Row(static_cast<int>(row)) + column, p + done, std::min(span, dots.bytesPerRow - column));
    }
    done += span;
    index += span;
  }
}

void Interpreter::State::FinishGraphicsData() {
  // The progress is moved out and cleared first, so the definition is over whichever way the
  // function leaves.
  GraphicsInProgress g = std::move(*graphicsData);
  graphicsData.reset();
  // GatherGraphics copies rows as whole bytes, padding and dots past the kept width included.
  ClearPadding(g.graphics.dots);
  if (g.function == gs::kGraphicsStoreRaster || g.function == gs::kGraphicsStoreColumn) {
    // Takes the place of a stored picture that has not been printed yet.
    bufferedGraphics = BufferedGraphics{std::move(g.graphics), g.wide, g.tall};
    return;
  }
  // A definition by a key that is taken replaces the one before; every
  // colour counts against the memory, whichever of them is drawn.
  const auto existing = nvGraphics.find(g.key);
  if (existing != nvGraphics.end()) {
    nvGraphicsUsed -= existing->second.bytes;
    nvGraphics.erase(existing);
  }
  // The same sum that GraphicsDefinition checked against the memory; the two must stay alike, or
  // the space left would go wrong.
  const std::size_t bytes = g.dataBytes * static_cast<std::size_t>(g.colours) + kNvGraphicsOverhead;
  nvGraphicsUsed += bytes;
  nvGraphics.emplace(g.key, NvGraphics{std::move(g.graphics), bytes});
  Emit(PrinterEvent::Kind::kSetting, g.offset, "NV graphics defined: " + KeyName(g.key), g.key);
}

// Lays a picture at the current position, each dot drawn wide by tall, and feeds past it. Both the
// print buffer and the NV graphics print through here.
void Interpreter::State::PrintGraphics(const Graphics& graphics, int wide, int tall) {
  // Waiting text goes out first, because printing it can move the position read below.
  PrintPendingLine();
  const DotBlock& dots = graphics.dots;
  // Alignment uses the full declared width, even when the kept dots are narrower.
  const int x = AlignedX(graphics.width * wide);
  const int top = page.Position();
  if (wide == 1 && tall == 1) {
    page.Lay(dots, x, top);
  } else {
    wideRow.resize(dots.bytesPerRow * 2);
    for (int y = 0; y < dots.height; ++y) {
      const std::uint8_t* bits = dots.Row(y);
      if (wide == 2) {
        WidenRow(bits, dots.bytesPerRow, wideRow.data());
        bits = wideRow.data();
      }
      // With tall at 2, row 3 of the picture lands on rows top + 6 and top + 7.
      for (int copy = 0; copy < tall; ++copy) page.LayRow(bits, dots.width * wide, x, top + y * tall + copy);
    }
  }
  Feed(graphics.height * tall);
}

// Sends the block of key codes that starts at blockStart. It leaves blockStart alone, so calling
// it again repeats the same block, which is how a NAK is served.
void Interpreter::State::SendKeyListBlock(std::size_t at) {
  namespace reply = pelcor::escpos::reply;
  const std::size_t blockBytes = reply::kKeyListBlockKeys * 2;
  const std::size_t start = keyList->blockStart;
  const std::size_t end = std::min(keyList->keys.size(), start + blockBytes);
  const bool more = end < keyList->keys.size();
  // The first number is 1 while more blocks follow and 0 for the last, the second is the count of
  // keys in this block, and the bytes are the key codes themselves.
  PrinterEvent event{PrinterEvent::Kind::kGraphicsKeyList,
                     at,
                     "NV graphics key codes: " + std::to_string((end - start) / 2) + " of " +
                         std::to_string(keyList->keys.size() / 2) + (more ? ", more to come" : ""),
                     more ? 1 : 0,
                     static_cast<int>((end - start) / 2),
                     {keyList->keys.begin() + static_cast<std::ptrdiff_t>(start),
                      keyList->keys.begin() + static_cast<std::ptrdiff_t>(end)}};
  if (self.eventHandler_) self.eventHandler_(event);
}

// Reads one byte as the host's answer to a key list block; keyList must be set. True means the
// byte was an answer and is used up, false that it still has to be read as ordinary data.
bool Interpreter::State::KeyListAnswer(std::size_t at, std::uint8_t b) {
  using pelcor::escpos::kAck;
  using pelcor::escpos::kNak;
  if (b != kAck && b != kNak && b != kCan) {
    // Anything else ends the exchange and is read as it is.
    keyList.reset();
    return false;
  }
  const std::size_t next = keyList->blockStart + pelcor::escpos::reply::kKeyListBlockKeys * 2;
  // An ACK moves on only while keys remain; after the last block it falls through to the end of
  // the exchange. If a block held 10 keys, 25 keys would go as 10, 10 and 5, and the third ACK
  // would end the list.
  if (b == kAck && next < keyList->keys.size()) {
    keyList->blockStart = next;
    Note(at, "ACK", "send the next block of NV graphics key codes");
    SendKeyListBlock(at);
  } else if (b == kNak) {
    Note(at, "NAK", "send the block of NV graphics key codes again");
    SendKeyListBlock(at);
  } else {
    Note(at, b == kAck ? "ACK" : "CAN", "end of the NV graphics key code list");
    keyList.reset();
  }
  return true;
}

}  // namespace vprinter
