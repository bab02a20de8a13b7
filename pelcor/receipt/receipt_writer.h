#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codes/code_symbols.h"
#include "layout/table_layout.h"
#include "receipt/receipt_document.h"

namespace pelcor::receipt {

// What a receipt document is printed through: one call per piece of text,
// line end, symbol, picture, feed and cut, in the document's order.
class ReceiptWriter {
 public:
  virtual ~ReceiptWriter() = default;
  // The markup line the calls that follow print, for the writer's problems.
  virtual void BeginOperation(int sourceLine) { (void)sourceLine; }
  virtual void Text(std::string_view utf8, const layout::TextStyle& style) = 0;
  virtual void EndLine() = 0;
  virtual void Feed(int lines) = 0;
  virtual void Barcode(const BarcodeRequest& request, layout::Alignment align) = 0;
  virtual void Qr(const QrRequest& request, layout::Alignment align) = 0;
  virtual void Picture(const std::vector<std::uint8_t>& png, layout::Alignment align) = 0;
  virtual void Command(const std::vector<std::uint8_t>& bytes) = 0;
  virtual void Cut() = 0;
};

// Walks `document` through `writer`. The plain spaces that pad a line at
// its end are not written: they print nothing, and a line filled to its
// last cell would make some printers feed an extra empty line.
void WriteReceipt(const ReceiptDocument& document, ReceiptWriter& writer);

// The bytes a printer's command language has no one way of making: text in
// the printer's character tables, symbols and pictures. Each call appends
// to `out` and returns an empty string, or leaves `out` as it was and
// returns why the thing cannot be printed.
class ReceiptContent {
 public:
  virtual ~ReceiptContent() = default;
  virtual std::string Text(std::string_view utf8, std::vector<std::uint8_t>& out) = 0;
  virtual std::string Barcode(const BarcodeRequest& request, std::vector<std::uint8_t>& out) = 0;
  virtual std::string Qr(const QrRequest& request, std::vector<std::uint8_t>& out) = 0;
  virtual std::string Picture(const std::vector<std::uint8_t>& png, std::vector<std::uint8_t>& out) = 0;
  // The markup sent bytes of its own: they may have changed the table the
  // printer reads text with.
  virtual void CommandSent() {}
};

// Writes ESC/POS: styles (ESC E, ESC - with FS -, GS B, GS !) sent only
// where they change, ESC a around symbols and pictures, ESC d feeds, GS V
// cuts, and the content's bytes between them. What the content cannot print
// is left out and kept in Problems() with its markup line.
class EscposReceiptWriter final : public ReceiptWriter {
 public:
  explicit EscposReceiptWriter(ReceiptContent& content) : content_(content) {}

  void BeginOperation(int sourceLine) override { sourceLine_ = sourceLine; }
  void Text(std::string_view utf8, const layout::TextStyle& style) override;
  void EndLine() override;
  void Feed(int lines) override;
  void Barcode(const BarcodeRequest& request, layout::Alignment align) override;
  void Qr(const QrRequest& request, layout::Alignment align) override;
  void Picture(const std::vector<std::uint8_t>& png, layout::Alignment align) override;
  void Command(const std::vector<std::uint8_t>& bytes) override;
  void Cut() override;

  // Returns the printer to plain text; call after the last operation.
  void Finish();

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  const std::vector<MarkupProblem>& Problems() const { return problems_; }

 private:
  void SetStyle(const layout::TextStyle& style);
  void Placed(layout::Alignment align, const std::string& problem, const std::vector<std::uint8_t>& symbol);

  ReceiptContent& content_;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> encoded_;  // the text of one span
  std::vector<MarkupProblem> problems_;
  layout::TextStyle style_;  // as the printer has it
  bool styleKnown_ = true;   // false after a command of the markup's own
  int sourceLine_ = 0;
};

// A document printed as ESC/POS through `content`: its bytes, and the
// problems of the document and of printing it, by line.
struct EscposReceipt {
  std::vector<std::uint8_t> bytes;
  std::vector<MarkupProblem> problems;
};
EscposReceipt RenderEscpos(const ReceiptDocument& document, ReceiptContent& content);

}  // namespace pelcor::receipt
