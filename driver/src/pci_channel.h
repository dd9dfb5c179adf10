// SPDX-License-Identifier: MIT
// One open channel of the PCI driver service: it answers the control codes and owns every card
// registration made through it, so that closing it releases them all.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "btdrv/drv_records.h"
#include "driver/card_assessment.h"
#include "driver/pci_scan.h"
#include "driver/sysroot.h"
#include "driver/tree_handle.h"
#include "interrupt_service.h"
#include "mx/device_namespace.h"
#include "registration.h"

namespace mx::driver {

class PciDriverChannel final : public mx::kernel::DeviceChannel {
 public:
  // DEVICESDIR: the devices directory as the open found it, for the first scan to list.
  // LASTSCAN: the last scan of the driver service's channels. NEEDS: what the program that
  // installed the service needs of a card it registers.
  PciDriverChannel(Sysroot sysroot, TreeHandle devicesDir, std::shared_ptr<LastPciScan> lastScan, CardNeeds needs)
      : m_sysroot(std::move(sysroot)),
        m_devicesDir(std::move(devicesDir)),
        m_lastScan(std::move(lastScan)),
        m_needs(needs) {}
  ~PciDriverChannel() override;

  // A record of the wrong size for its code is not touched and gives FALSE.
  BOOL Control(DWORD code, void* record, DWORD size) override;

 private:
  bool GetVersion(DRV_VERSION_REC& record);
  bool FindCards(DRV_SCAN_REC& record);
  bool GetResources(DRV_CARD_INFO_REC& record);
  bool LockCard(DRV_REGISTRATION_REC& record);
  bool ReleaseCard(const DRV_REGISTRATION_REC& record);
  bool ConfigAccess(const DRV_CONFIG_REC& record);
  bool Transfer(const DRV_TRANSFER_CMD& command);
  bool InterruptOn(DRV_INTERRUPT_REC& record);
  bool InterruptOff(const DRV_INTERRUPT_REC& record);
  bool InterruptWait(DRV_INTERRUPT_REC& record);

  std::vector<std::shared_ptr<CardRegistration>> Registrations() const;
  // Takes the interrupt of HANDLE off the channel; null when it was not on.
  std::shared_ptr<InterruptSession> TakeInterrupt(std::uint32_t interruptHandle);

  const Sysroot m_sysroot;
  mutable std::mutex m_mutex;  // guards both maps; Control runs on several threads at once
  std::map<std::uint32_t, std::shared_ptr<CardRegistration>> m_cards;       // by card handle
  std::map<std::uint32_t, std::shared_ptr<InterruptSession>> m_interrupts;  // by interrupt handle, while on
  TreeHandle m_devicesDir;                                                  // until the first scan takes it
  const std::shared_ptr<LastPciScan> m_lastScan;
  const CardNeeds m_needs;
};

}  // namespace mx::driver
