// The command box (typed hexadecimal sent as bytes) and the version query,
// through the dialog's widgets against the printer simulator.
#include <QPlainTextEdit>
#include <QTest>

#include "printer_dialog_fixture.h"

namespace zqravelo::test {
namespace {

struct HexCase {
  const char* text;  // UTF-8
  bool typed;        // typed key by key (letters turn upper case) or set whole
  Bytes expected;    // empty: nothing is sent
};

void PrintTo(const HexCase& c, std::ostream* out) {
  *out << '"' << c.text << '"' << (c.typed ? " typed" : " set");
}

class DialogCommandBox : public DialogOnPrinter, public ::testing::WithParamInterface<HexCase> {
 protected:
  void Enter(const HexCase& c) {
    auto* box = Find<QPlainTextEdit>(1051);
    ASSERT_NE(box, nullptr);
    const QString text = QString::fromUtf8(c.text);
    if (c.typed) {
      box->setFocus(Qt::TabFocusReason);
      QTest::keyClicks(box, text);
      ASSERT_EQ(box->toPlainText(), text.toUpper());
    } else {
      box->setPlainText(text);
    }
  }
};

TEST_P(DialogCommandBox, SendsThePairsOfHexDigits) {
  const HexCase& c = GetParam();
  ConnectCom3();
  Enter(c);
  Click(1052);
  if (c.expected.empty()) {
    ExpectNothingReceived();
  } else {
    EXPECT_EQ(ReceivedWhenQuiet(c.expected.size()), c.expected);
  }
}

const Bytes kCut = HexBytes({0x1D, 0x56, 0x42, 0x00});

INSTANTIATE_TEST_SUITE_P(
    Texts, DialogCommandBox,
    ::testing::Values(
        HexCase{"1D 56 42 00", true, kCut},
        HexCase{"1d 56,42;00", true, kCut},
        HexCase{"1d 56 42 00", false, kCut},  // lower case as it stands
        HexCase{"1D5642\n00", false, kCut},
        HexCase{"1B40", true, HexBytes({0x1B, 0x40})},
        HexCase{"1B4", true, HexBytes({0x1B})},
        HexCase{"1D 5 42", true, HexBytes({0x1D})},
        HexCase{"0x1B", true, {}},
        HexCase{"", false, {}},
        HexCase{" ,;\n\n", false, {}},
        HexCase{"打印机", false, {}},
        HexCase{"打印 1B 40", false, HexBytes({0x1B, 0x40})},
        HexCase{"1B 40 打印", false, HexBytes({0x1B, 0x40})},
        // GBK writes "丄" as 81 41: its second byte must not pass for "A".
        HexCase{"丄1", false, {}},
        HexCase{"丄1B 40", false, HexBytes({0x1B, 0x40})},
        HexCase{"1B丄40", false, HexBytes({0x1B, 0x40})},
        // A character that GBK lacks is a separator like any other.
        HexCase{"\U0001F600" "1B 40", false, HexBytes({0x1B, 0x40})},
        HexCase{"1\U0001F600" "B", false, {}}));

TEST_F(DialogOnPrinter, CommandBoxSampleSendsOneWriteOfFourBytes) {
  ConnectCom3();
  Find<QPlainTextEdit>(1051)->setPlainText("1D 56 42 00\n1B 40");
  Click(1052);
  EXPECT_EQ(ReceivedWhenQuiet(6), HexBytes({0x1D, 0x56, 0x42, 0x00, 0x1B, 0x40}));
  // The box keeps its text for the next click.
  Click(1052);
  EXPECT_EQ(ReceivedWhenQuiet(12), Concat({HexBytes({0x1D, 0x56, 0x42, 0x00, 0x1B, 0x40}),
                                           HexBytes({0x1D, 0x56, 0x42, 0x00, 0x1B, 0x40})}));
}

// ---- Version query ------------------------------------------------------------

const Bytes kIdentityRequests =
    HexBytes({0x1D, 0x28, 0x41, 0x02, 0x00, 0x00, 0x06, 0x1D, 0x49, 0x43});

struct VersionCase {
  const char* name;
  Bytes versionReply;  // answer to the first request; empty: none
  Bytes nameReply;     // answer to the name request; empty: none
  const char* label;   // UTF-8; "version" when the label is left alone
};

void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.name; }

class DialogVersion : public DialogOnPrinter, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(DialogVersion, ShowsTheNameAboveTheVersion) {
  const VersionCase& c = GetParam();
  ConnectCom3();
  Printer().SetIdentityReplies(c.versionReply, c.nameReply);
  Click(1054);
  EXPECT_EQ(ReceivedWhenQuiet(kIdentityRequests.size()), kIdentityRequests);
  EXPECT_EQ(CaptionOfControl(1055), QString::fromUtf8(c.label));
}

const Bytes kV10 = HexBytes({0x56, 0x31, 0x2E, 0x30, 0x00});

INSTANTIATE_TEST_SUITE_P(
    Replies, DialogVersion,
    ::testing::Values(
        VersionCase{"both", kV10, HexBytes({0x5F, 0x41, 0x42, 0x43, 0x00}), "_ABC\nV1.0"},
        VersionCase{"only_the_first", kV10, {}, "version"},
        VersionCase{"only_the_name", {}, HexBytes({0x5F, 0x41, 0x42, 0x43, 0x00}), "version"},
        VersionCase{"none", {}, {}, "version"},
        // Ten bytes and no NUL: the ten bytes, nothing after them.
        VersionCase{"ten_bytes_without_nul", kV10,
                    HexBytes({0x5F, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49}),
                    "_ABCDEFGHI\nV1.0"},
        VersionCase{"gbk_name", kV10, HexBytes({0x5F, 0xB4, 0xF2, 0xD3, 0xA1, 0x00}),
                    "_打印\nV1.0"},
        // FF starts no GBK character: it shows as the Latin-1 letter.
        VersionCase{"not_gbk", kV10, HexBytes({0x5F, 0xFF, 0x41, 0x00}), "_\u00FF" "A\nV1.0"}));

TEST_F(DialogOnPrinter, VersionLabelShowsTwoLines) {
  ConnectCom3();
  Printer().SetIdentityReplies(kV10, HexBytes({0x5F, 0x41, 0x42, 0x43, 0x00}));
  Click(1054);
  auto* label = Find<QLabel>(1055);
  ASSERT_NE(label, nullptr);
  const QFontMetrics metrics(label->font());
  EXPECT_GE(label->sizeHint().height(), 2 * metrics.height());
}

TEST_F(DialogOnPrinter, VersionLabelKeepsItsTextWhenTheNextQueryFails) {
  ConnectCom3();
  Printer().SetIdentityReplies(kV10, HexBytes({0x5F, 0x41, 0x42, 0x43, 0x00}));
  Click(1054);
  ASSERT_EQ(CaptionOfControl(1055), "_ABC\nV1.0");
  Printer().SetSilent(true);
  Click(1054);
  EXPECT_EQ(CaptionOfControl(1055), "_ABC\nV1.0");
}

}  // namespace
}  // namespace zqravelo::test
