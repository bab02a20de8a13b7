// What each bar code system can carry: digits and lengths for UPC and EAN
// (with or without the check digit, which must then be right), the
// character sets of CODE39, ITF and CODABAR, ASCII for CODE93 and CODE128.
#include "codes/barcode_data.h"

#include <algorithm>
#include <cctype>

#include "escpos_bytes.h"

namespace pelcor::codes {

namespace {

namespace gs = pelcor::escpos::gs;

// GS k's length byte: the most data bytes one command carries.
constexpr std::size_t kLongestCommandData = 255;

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool AllIn(const std::string& text, std::string_view allowed) {
  return std::all_of(text.begin(), text.end(), [&](char c) { return allowed.find(c) != std::string_view::npos; });
}

CheckedBarcode Refused(std::string why) { return {{}, {}, std::move(why)}; }

CheckedBarcode Accepted(const std::string& sent, std::string drawn) {
  if (sent.size() > kLongestCommandData) return Refused("more than 255 characters");
  return {{sent.begin(), sent.end()}, std::move(drawn), {}};
}

// A GS1 number of `bodyLength` digits, given with or without its check
// digit; libzint is handed the body and adds the check digit itself.
CheckedBarcode CheckGs1(const std::string& data, std::size_t bodyLength, const char* name) {
  const std::string lengths = std::to_string(bodyLength) + " or " + std::to_string(bodyLength + 1);
  if (!AllDigits(data)) return Refused(std::string(name) + " takes digits only");
  if (data.size() != bodyLength && data.size() != bodyLength + 1) {
    return Refused(std::string(name) + " takes " + lengths + " digits, not " + std::to_string(data.size()));
  }
  const std::string body = data.substr(0, bodyLength);
  if (data.size() == bodyLength + 1 && data.back() - '0' != Gs1CheckDigit(body)) {
    return Refused(std::string(name) + " check digit is " + std::to_string(Gs1CheckDigit(body)) + ", not " +
                   data.back());
  }
  return Accepted(data, body);
}

// UPC-E's six digits written out as the UPC-A number they stand for: the
// check digit of a UPC-E symbol is that number's.
std::string UpcEAsUpcA(char numberSystem, const std::string& six) {
  const std::string d = six;
  std::string body;
  switch (d[5]) {
    case '0': case '1': case '2': body = d.substr(0, 2) + d[5] + "0000" + d.substr(2, 3); break;
    case '3': body = d.substr(0, 3) + "00000" + d.substr(3, 2); break;
    case '4': body = d.substr(0, 4) + "00000" + d[4]; break;
    default: body = d.substr(0, 5) + "0000" + d[5]; break;
  }
  return numberSystem + body;
}

CheckedBarcode CheckUpcE(const std::string& data) {
  if (!AllDigits(data)) return Refused("UPC-E takes digits only");
  if (data.size() < 6 || data.size() > 8) {
    return Refused("UPC-E takes 6, 7 or 8 digits, not " + std::to_string(data.size()));
  }
  // Six digits are the zero-suppressed number of number system 0.
  const std::string withSystem = data.size() == 6 ? "0" + data : data.substr(0, 7);
  if (withSystem[0] != '0' && withSystem[0] != '1') return Refused("UPC-E number system is 0 or 1");
  const int check = Gs1CheckDigit(UpcEAsUpcA(withSystem[0], withSystem.substr(1)));
  if (data.size() == 8 && data.back() - '0' != check) {
    return Refused("UPC-E check digit is " + std::to_string(check) + ", not " + data.back());
  }
  return Accepted(data, withSystem);
}

CheckedBarcode CheckCodabar(const std::string& data) {
  const auto isStartStop = [](char c) { return std::string_view("ABCDabcd").find(c) != std::string_view::npos; };
  if (data.size() < 3 || !isStartStop(data.front()) || !isStartStop(data.back())) {
    return Refused("CODABAR data begins and ends with a start/stop character A to D");
  }
  if (!AllIn(data.substr(1, data.size() - 2), "0123456789-$:/.+")) {
    return Refused("CODABAR carries digits and - $ : / . + between its start and stop characters");
  }
  std::string drawn = data;
  std::transform(drawn.begin(), drawn.end(), drawn.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  return Accepted(data, drawn);
}

bool Ascii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

int Gs1CheckDigit(const std::string& digits) {
  int sum = 0;
  // Weights 3, 1, 3, ... from the digit next to the check digit.
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const int digit = digits[digits.size() - 1 - i] - '0';
    sum += digit * (i % 2 == 0 ? 3 : 1);
  }
  return (10 - sum % 10) % 10;
}

std::vector<std::uint8_t> Code128CommandData(const std::string& text) {
  std::vector<std::uint8_t> out;
  std::uint8_t set = 0;
  const auto choose = [&](std::uint8_t wanted) {
    if (set == wanted) return;
    out.push_back(gs::kCode128Escape);
    out.push_back(wanted);
    set = wanted;
  };
  const auto isDigit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = 0;
    while (isDigit(i + run)) ++run;
    // Set C carries two digits a character: worth a switch from four on.
    if (run >= 4) {
      if (run % 2 == 1) {
        choose(set == gs::kCode128SetA ? gs::kCode128SetA : gs::kCode128SetB);
        out.push_back(static_cast<std::uint8_t>(text[i++]));
        --run;
      }
      choose(gs::kCode128SetC);
      for (; run > 0; run -= 2, i += 2) out.push_back(static_cast<std::uint8_t>((text[i] - '0') * 10 + (text[i + 1] - '0')));
      continue;
    }
    const auto c = static_cast<std::uint8_t>(text[i++]);
    if (c < 0x20) {
      choose(gs::kCode128SetA);  // control characters are in set A only
    } else if (c >= 0x60) {
      choose(gs::kCode128SetB);  // lower case is in set B only
    } else if (set != gs::kCode128SetA) {
      choose(gs::kCode128SetB);
    }
    out.push_back(c);
    if (c == gs::kCode128Escape) out.push_back(c);  // a brace is written twice
  }
  return out;
}

CheckedBarcode CheckBarcodeData(BarcodeSystem system, const std::string& data) {
  if (data.empty()) return Refused("no data");
  switch (system) {
    case BarcodeSystem::kUpcA: return CheckGs1(data, 11, "UPC-A");
    case BarcodeSystem::kUpcE: return CheckUpcE(data);
    case BarcodeSystem::kEan13: return CheckGs1(data, 12, "EAN-13");
    case BarcodeSystem::kEan8: return CheckGs1(data, 7, "EAN-8");
    case BarcodeSystem::kCode39:
      if (!AllIn(data, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ -.$/+%")) {
        return Refused("CODE39 carries digits, upper-case letters, space and - . $ / + %");
      }
      return Accepted(data, data);
    case BarcodeSystem::kItf:
      if (!AllDigits(data)) return Refused("ITF takes digits only");
      if (data.size() % 2 != 0) return Refused("ITF takes an even number of digits");
      return Accepted(data, data);
    case BarcodeSystem::kCodabar: return CheckCodabar(data);
    case BarcodeSystem::kCode93:
      if (!Ascii(data)) return Refused("CODE93 carries ASCII characters only");
      return Accepted(data, data);
    case BarcodeSystem::kCode128: {
      if (!Ascii(data)) return Refused("CODE128 carries ASCII characters only");
      const std::vector<std::uint8_t> command = Code128CommandData(data);
      if (command.size() > kLongestCommandData) return Refused("more than 255 bytes with the code set changes");
      return {command, data, {}};
    }
  }
  return Refused("unknown bar code system");
}

const char* BarcodeSystemName(BarcodeSystem system) {
  switch (system) {
    case BarcodeSystem::kUpcA: return "UPCA";
    case BarcodeSystem::kUpcE: return "UPCE";
    case BarcodeSystem::kEan13: return "EAN13";
    case BarcodeSystem::kEan8: return "EAN8";
    case BarcodeSystem::kCode39: return "CODE39";
    case BarcodeSystem::kItf: return "ITF";
    case BarcodeSystem::kCodabar: return "CODABAR";
    case BarcodeSystem::kCode93: return "CODE93";
    case BarcodeSystem::kCode128: return "CODE128";
  }
  return "";
}

}  // namespace pelcor::codes
