// The tables the dialog is built from agree with each other: every control
// once, every button wired once, the language table's Chinese column equal
// to the template's captions, the code-page list complete.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <set>
#include <string>

#include "ZqRaveloDlg.h"
#include "template/dialog_template.h"
#include "texts/language_text.h"

namespace zqravelo {
namespace {

bool IsButton(const ControlTemplate& control) {
  return control.kind == ControlKind::Button || control.kind == ControlKind::MultiLineButton;
}

TEST(DialogTables, EveryIdFrom1000To1055AppearsOnce) {
  std::multiset<int> ids;
  for (const ControlTemplate& control : DialogControls()) ids.insert(control.id);
  for (int id = 1000; id <= 1055; ++id) EXPECT_EQ(ids.count(id), 1u) << id;
  // With each of the 56 ids from 1000 to 1055 found once, a total of 56 leaves no room for an id
  // outside that range.
  EXPECT_EQ(ids.size(), 56u);
}

TEST(DialogTables, EveryButtonHasExactlyOneHandler) {
  std::multiset<int> wired;
  for (const auto& entry : CZqRaveloDlg::ButtonHandlers()) {
    wired.insert(entry.id);
    const ControlTemplate* control = FindControl(entry.id);
    // Stops the test here, because the next line dereferences the pointer.
    ASSERT_NE(control, nullptr) << entry.id;
    EXPECT_TRUE(IsButton(*control)) << entry.id << " is wired but is no button";
    EXPECT_NE(entry.handler, nullptr) << entry.id;
  }
  for (const ControlTemplate& control : DialogControls()) {
    if (IsButton(control)) {
      // The loop above goes from table entry to control and this one goes back, so a count of 0
      // shows an unwired button and 2 a doubly wired one.
      EXPECT_EQ(wired.count(control.id), 1u) << control.id;
    }
  }
}

TEST(DialogTables, LinkDependentControlsAreButtonsListedOnce) {
  std::set<int> seen;
  for (const int id : LinkDependentControls()) {
    const ControlTemplate* control = FindControl(id);
    ASSERT_NE(control, nullptr) << id;
    EXPECT_TRUE(IsButton(*control)) << id;
    // The second member is false when the id was already in the set.
    EXPECT_TRUE(seen.insert(id).second) << id << " twice";
  }
  // The buttons that work without a link are exactly these four.
  std::set<int> alwaysOn;
  for (const ControlTemplate& control : DialogControls()) {
    if (IsButton(control) && !seen.contains(control.id)) alwaysOn.insert(control.id);
  }
  // Comparing whole sets fails both when one of the four joins the link-dependent list and when
  // another button drops out of it.
  EXPECT_EQ(alwaysOn, (std::set<int>{1006, 1030, 1031, 1032}));
}

TEST(DialogTables, ChineseCaptionsOfTheLanguageTableAreTheTemplateCaptions) {
  std::set<int> switched;
  for (const SwitchedCaption& caption : SwitchedCaptions()) {
    const ControlTemplate* control = FindControl(caption.id);
    ASSERT_NE(control, nullptr) << caption.id;
    EXPECT_STREQ(caption.text.chinese, control->caption) << caption.id;
    EXPECT_TRUE(switched.insert(caption.id).second) << caption.id << " twice";
  }
  // Every control with a caption switches, but for the two buttons that
  // switch by their own rules and the labels that are not captions.
  const std::set<int> ownRules = {1006, 1032, 1037, 1038, 1055};
  for (const ControlTemplate& control : DialogControls()) {
    if (std::string(control.caption).empty()) continue;
    // Two bools are unequal when exactly one is true, so a captioned control must be in the
    // language table or in ownRules, but not in both. 1006, for example, must be missing from the
    // table.
    EXPECT_NE(switched.contains(control.id), ownRules.contains(control.id)) << control.id;
  }
}

TEST(DialogTables, CodePageEntriesCarryTheirOwnPositionOrNone) {
  const auto entries = CodePageEntries();
  // The fixed positions read below go up to 92, so a shorter list has to stop the test here.
  ASSERT_EQ(entries.size(), 93u);
  std::set<int> none;
  for (size_t position = 0; position < entries.size(); ++position) {
    const std::string entry = entries[position];
    if (entry == "none") {
      none.insert(static_cast<int>(position));
    } else {
      // Searching from position 0 makes rfind a prefix test. The colon matters: position 2 looks
      // for "2:", which "27:Vietram" does not start with, though it does start with a bare "2".
      EXPECT_EQ(entry.rfind(std::to_string(position) + ":", 0), 0u) << entry;
    }
  }
  std::set<int> expectedNone = {11, 12, 13, 14, 15, 26};
  // Adds 17 positions to the six above, so 23 of the 93 entries must be "none" and the other 70
  // must carry their number.
  for (int position = 33; position <= 49; ++position) expectedNone.insert(position);
  EXPECT_EQ(none, expectedNone);
  EXPECT_STREQ(entries[9], "9:Ease Europe");
  EXPECT_STREQ(entries[27], "27:Vietram");
  EXPECT_STREQ(entries[23], "23:PT152, 1251");
  EXPECT_STREQ(entries[92], "92:PC1256(windows-1256)-ANSI Arabic; Arabic (Windows)");
}

TEST(DialogTables, BaudTableMatchesTheBaudListTexts) {
  const auto texts = BaudListEntries();
  const auto speeds = BaudTable();
  ASSERT_EQ(texts.size(), speeds.size());
  // The sizes were checked first, so speeds[i] stays in range.
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(std::stoi(texts[i]), speeds[i]);
}

}  // namespace
}  // namespace zqravelo
