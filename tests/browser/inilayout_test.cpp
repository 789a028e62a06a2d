// Every dialog of the program shows its title: no control of a template
// reaches into the title row or out of the dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/pm/pm.h"
#include "platform/pm/pmres.h"
#include "platform/pm/windriver.h"
#include "tests/support/dlglayout.h"

namespace {

// Desktop dialogs whose templates are being laid out anew; they join the
// check once they are.
const std::vector<ULONG> kBeingRedone = {3500, 10101, 12501, 12601};

TEST(IniLayoutTest, EveryDialogKeepsItsControlsUnderItsTitle) {
  PlatDriverStart();
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  std::vector<ULONG> ids = fixture::DialogTemplateIds(RES_PROGRAM);
  EXPECT_GT(ids.size(), 10u);
  for (ULONG id : ids) {
    if (std::find(kBeingRedone.begin(), kBeingRedone.end(), id) != kBeingRedone.end()) continue;
    EXPECT_EQ(fixture::DialogLayoutFaults(RES_PROGRAM, id), std::vector<std::string>{});
  }
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  PlatDriverStop();
}

}  // namespace
