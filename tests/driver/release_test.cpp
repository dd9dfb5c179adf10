// SPDX-License-Identifier: MIT
// Release and close give back every descriptor and mapping the registrations held.
#include "driver_fixture.h"

namespace mx::testing {
namespace {

class ReleaseTest : public DriverTest {
 protected:
  void SetUp() override { MakeTree({Bt878(0), IoCard("0000:02:04.0")}); }

  // The cards' files; the service holds the root (as a path, to resolve inside it) and its
  // devices directory as last listed open for the process, not for a channel.
  std::string cardFiles() const { return root() + "/sys/bus/pci/devices/"; }

  void RegisterBoth(Channel& channel, std::vector<DRV_REGISTRATION_REC>& regs) {
    for (const std::string& name : {Bt878(0).name, std::string("0000:02:04.0")}) {
      regs.push_back(channel.Register(name));
      EXPECT_NE(regs.back().hCard, 0u) << name;
    }
  }
};

TEST_F(ReleaseTest, ClosingTheChannelReleasesEveryRegistration) {
  const int descriptors = SettledDescriptors();
  {
    Channel channel;
    std::vector<DRV_REGISTRATION_REC> regs;
    RegisterBoth(channel, regs);
    // Each card's locked resource0, which also carries its region (the I/O card's ports, the
    // Bt878's mapping, which needs no descriptor of its own), and its config for reading.
    EXPECT_EQ(OpenDescriptorsUnder(cardFiles()), 4);
    EXPECT_EQ(MappingsUnder(root()), 1);
    channel.Close();
    EXPECT_EQ(OpenDescriptorsUnder(cardFiles()), 0);
    EXPECT_EQ(MappingsUnder(root()), 0);
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);

  Channel again;  // and the cards are free
  std::vector<DRV_REGISTRATION_REC> regs;
  RegisterBoth(again, regs);
}

TEST_F(ReleaseTest, ReleasingARegistrationUnmapsAndUnlocksIt) {
  Channel channel;
  std::vector<DRV_REGISTRATION_REC> regs;
  RegisterBoth(channel, regs);
  for (DRV_REGISTRATION_REC& reg : regs) channel.Release(reg);
  EXPECT_EQ(OpenDescriptorsUnder(cardFiles()), 0);
  EXPECT_EQ(MappingsUnder(root()), 0);
  channel.Release(regs[0]);  // twice: nothing left to release, no harm

  Channel other;
  std::vector<DRV_REGISTRATION_REC> again;
  RegisterBoth(other, again);
}

}  // namespace
}  // namespace mx::testing
