// Every dialog of the program shows its title: no control of a template
// reaches into the title row or out of the dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pm/pm.h"
#include "platform/pm/pmres.h"
#include "platform/pm/windriver.h"
#include "tests/support/dlglayout.h"

namespace {

TEST(IniLayoutTest, EveryDialogKeepsItsControlsUnderItsTitle) {
  PlatDriverStart();
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  std::vector<ULONG> ids = fixture::DialogTemplateIds(RES_PROGRAM);
  EXPECT_GT(ids.size(), 10u);
  for (ULONG id : ids) EXPECT_EQ(fixture::DialogLayoutFaults(RES_PROGRAM, id), std::vector<std::string>{});
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  PlatDriverStop();
}

}  // namespace
