// Edits planned on the copy of a profile: after each one the copy's index
// answers as a fresh read of the copy's bytes does, the header's size
// field counts every byte, and a chain of new keys leaves the bytes that
// as many single puts leave.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/prf/prfedit.h"
#include "tests/support/profilebuilder.h"

using namespace prf;

namespace {

// Checks planned edits of a profile by playing them on bytes and an index held together in memory.
// An edit is planned against the current pair, staged into the bytes, then committed to the index,
// and the next one is planned on the result. The check then parses the same bytes into a second
// index and compares the two by content, so a slip in the index's upkeep shows at the step that
// caused it.
struct Copy {
  ImageBytes image;
  Index index;
};

Copy Read(const fixture::Bytes& bytes) {
  Copy copy;
  copy.image = bytes;
  // Parsed from the copy's own buffer, since the index holds offsets into it. EXPECT, because
  // ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(IniImageParse(copy.image.data(), copy.image.size(), copy.index), ParseResult::Ok);
  return copy;
}

// The live content in stored order, "app/key=value", each name also found
// through the index's lookups.
std::vector<std::string> Live(const ImageBytes& image, Index& index) {
  std::vector<std::string> out;
  for (AppEntry& app : index.apps) {
    // An edited index can keep entries marked dead; passing over them lets it compare equal to a
    // fresh one by content.
    if (app.dead) continue;
    std::string name(IniImageName(image, app.nameOff, app.nameLen));
    long found = IniImageFindApp(image, index, name);
    // Compares addresses, not names, so a lookup that lands on another entry of the same name is
    // also told. The extra line in the list makes the comparison fail and names the culprit.
    if (found < 0 || &index.apps[static_cast<size_t>(found)] != &app) out.push_back("lost app " + name);
    for (KeyEntry& key : app.keys) {
      if (key.dead) continue;
      std::string keyName(IniImageName(image, key.nameOff, key.nameLen));
      long at = IniImageFindKey(image, app, keyName);
      if (at < 0 || &app.keys[static_cast<size_t>(at)] != &key) out.push_back("lost key " + keyName);
      // Built from pointer and length, so that zero bytes in a value are kept and compared.
      out.push_back(name + "/" + keyName + "=" +
                    std::string(reinterpret_cast<const char*>(image.data() + key.valueOff), key.valueLen));
    }
  }
  return out;
}

void ExpectAsRead(Copy& copy, const std::string& step) {
  SCOPED_TRACE(step);
  Index fresh;
  ASSERT_EQ(IniImageParse(copy.image.data(), copy.image.size(), fresh), ParseResult::Ok);
  EXPECT_EQ(Live(copy.image, copy.index), Live(copy.image, fresh));
  EXPECT_EQ(copy.index.liveBytes, fresh.liveBytes);
  EXPECT_EQ(copy.index.liveApps, fresh.liveApps);
  EXPECT_EQ(Get32(copy.image.data() + HDR_FILE_SIZE), copy.image.size());
  EXPECT_TRUE(IniImageIsRegular(copy.image.data(), copy.image.size(), copy.index));
}

void Apply(Copy& copy, const Edit& edit) {
  IniEditStage(copy.image, edit);
  IniEditCommit(copy.image, copy.index, edit);
}

// A null pointer stays null, which the delete steps rely on. The length is passed separately, so
// the closing zero counts only where the caller includes it.
const uint8_t* Text(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// A has a first, a middle and a last key to edit; B has a single one, whose delete must take the
// application along.
fixture::Bytes Start() {
  return fixture::BuildProfile({{"A", {{"K1", fixture::Text("one")}, {"K2", fixture::Text("two")},
                                       {"K3", fixture::Text("three")}}},
                                {"B", {{"Only", fixture::Text("b")}}},
                                {"C", {{"C1", fixture::Text("c")}}}});
}

}  // namespace

TEST(PrfEditTest, EveryEditLeavesTheIndexAFreshReadGives) {
  struct Step {
    const char* what;
    const char* app;
    const char* key;
    const char* value;  // null: a delete
    WriteOp op;
    // What the plan turns the request into: deleting B's only key is asked as DeleteKey and
    // planned as DeleteApp.
    WriteOp done;
  };
  // The steps build on one another and cannot be reordered freely: K4 must be added before it gets
  // a new value, and N before it is deleted.
  const Step steps[] = {
      {"a new key", "A", "K4", "four", WriteOp::Put, WriteOp::Put},
      {"the first key's new value", "A", "K1", "ONE!", WriteOp::Put, WriteOp::Put},
      {"a middle key's new value", "A", "K2", "", WriteOp::Put, WriteOp::Put},
      {"the last key's new value", "A", "K4", "FOUR", WriteOp::Put, WriteOp::Put},
      {"a new application", "N", "N1", "new", WriteOp::Put, WriteOp::Put},
      {"a middle key deleted", "A", "K2", nullptr, WriteOp::DeleteKey, WriteOp::DeleteKey},
      {"the first key deleted", "A", "K1", nullptr, WriteOp::DeleteKey, WriteOp::DeleteKey},
      {"an application's last key deleted", "B", "Only", nullptr, WriteOp::DeleteKey, WriteOp::DeleteApp},
      {"the first application deleted", "A", "", nullptr, WriteOp::DeleteApp, WriteOp::DeleteApp},
      {"the last application deleted", "N", "", nullptr, WriteOp::DeleteApp, WriteOp::DeleteApp},
      {"a new application after deletes", "B", "Back", "again", WriteOp::Put, WriteOp::Put},
  };
  Copy copy = Read(Start());
  for (const Step& s : steps) {
    const uint32_t length = s.value != nullptr ? static_cast<uint32_t>(std::strlen(s.value)) : 0;
    Edit edit;
    ASSERT_EQ(IniEditPlan(copy.image, copy.index, s.app, s.key, Text(s.value), length, s.op, edit), EditPlan::Ready)
        << s.what;
    EXPECT_EQ(edit.op, s.done) << s.what;
    // The edit's length is not the value's: putting "" into K2 passes length 0 and must still give
    // a nonzero edit length, while a delete gives 0.
    EXPECT_EQ(edit.length == 0, s.value == nullptr) << s.what;
    Apply(copy, edit);
    ExpectAsRead(copy, s.what);
  }
  // C was never touched, and the new B comes after it. The explicit 7 keeps the zero that the
  // built value ends in; "again" was put without one.
  EXPECT_EQ(Live(copy.image, copy.index), (std::vector<std::string>{std::string("C/C1=c\0", 7), "B/Back=again"}));
}

TEST(PrfEditTest, WhatCannotBePlannedIsTold) {
  // Nothing is applied in this test, so every plan below meets the profile as it was built.
  Copy copy = Read(Start());
  Edit edit;
  EXPECT_EQ(IniEditPlan(copy.image, copy.index, "A", "None", nullptr, 0, WriteOp::DeleteKey, edit), EditPlan::Missing);
  EXPECT_EQ(IniEditPlan(copy.image, copy.index, "None", "K1", nullptr, 0, WriteOp::DeleteKey, edit),
            EditPlan::Missing);
  EXPECT_EQ(IniEditPlan(copy.image, copy.index, "None", "", nullptr, 0, WriteOp::DeleteApp, edit), EditPlan::Missing);
  // X comes twice, so the chain is refused although the application itself does not exist yet.
  const KeyWrite repeated[] = {{"X", Text("1"), 1}, {"Y", Text("2"), 1}, {"X", Text("3"), 1}};
  EXPECT_EQ(IniEditPlanKeys(copy.image, copy.index, "New", repeated, 3, edit), EditPlan::NotAllNew);
  const KeyWrite present[] = {{"New", Text("1"), 1}, {"K2", Text("2"), 1}};
  EXPECT_EQ(IniEditPlanKeys(copy.image, copy.index, "A", present, 2, edit), EditPlan::NotAllNew);
  // The same two keys that A refuses because of its K2 suit B, which has neither.
  EXPECT_EQ(IniEditPlanKeys(copy.image, copy.index, "B", present, 2, edit), EditPlan::Ready);
  // A value written back as it is (the built one ends in its zero)
  // changes nothing; any other does.
  EXPECT_TRUE(IniEditSameValue(copy.image, copy.index, "A", "K3", Text("three"), 6));
  // The stored value is 6 bytes, five letters and the zero; the same text at length 5 is a
  // different value.
  EXPECT_FALSE(IniEditSameValue(copy.image, copy.index, "A", "K3", Text("three"), 5));
  EXPECT_FALSE(IniEditSameValue(copy.image, copy.index, "A", "K3", Text("thre!"), 6));
  EXPECT_FALSE(IniEditSameValue(copy.image, copy.index, "A", "K9", Text("three"), 6));
}

TEST(PrfEditTest, AChainOfNewKeysLeavesTheBytesOfSinglePuts) {
  // Many keys, so that the repeated-name check spills off its small table.
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("Key" + std::to_string(i));
  std::vector<KeyWrite> keys;
  // Lengths run from 0 to 20, the whole literal, and start again at 0 for key 21, so empty values
  // are linked into the chain too.
  for (size_t i = 0; i < names.size(); ++i)
    keys.push_back({names[i], Text("value of some length"), static_cast<uint32_t>(i % 21)});
  // One application that exists and one that the first key has to create.
  for (const char* app : {"A", "Fresh"}) {
    SCOPED_TRACE(app);
    Copy together = Read(Start());
    Copy single = Read(Start());
    Edit edit;
    ASSERT_EQ(IniEditPlanKeys(together.image, together.index, app, keys.data(), keys.size(), edit), EditPlan::Ready);
    Apply(together, edit);
    for (const KeyWrite& k : keys) {
      // Planned after the previous put was applied, so that each new key is placed behind the one
      // before it.
      ASSERT_EQ(IniEditPlan(single.image, single.index, app, k.key, k.data, k.length, WriteOp::Put, edit),
                EditPlan::Ready);
      Apply(single, edit);
    }
    ASSERT_EQ(together.image.size(), single.image.size());
    EXPECT_TRUE(together.image == single.image);
    ExpectAsRead(together, "together");
  }
  // Into an empty profile: planned before the header the first write
  // makes, placed after it.
  Copy empty;
  Edit edit;
  ASSERT_EQ(IniEditPlanKeys(empty.image, empty.index, "App", keys.data(), 2, edit), EditPlan::Ready);
  // The image is still empty, yet the place already allows for the header, and the link to set is
  // the header's own, as no application comes before this one.
  EXPECT_EQ(edit.at, HEADER_SIZE);
  EXPECT_EQ(edit.linkAt, HDR_FIRST_APP);
  // Must come before the edit is applied: its offsets count from a header that does not exist
  // until this call.
  IniEditStartImage(empty.image, empty.index);
  Apply(empty, edit);
  ExpectAsRead(empty, "empty");
}
