// SPDX-License-Identifier: MIT
// Registration and lock: one card registered by one channel, holding the card's lock, the
// mappings of its memory regions and the descriptors of its I/O regions until it is released.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "btdrv/drv_records.h"
#include "driver/card_assessment.h"
#include "driver/mapping.h"
#include "driver/pci_regions.h"
#include "driver/refusal.h"
#include "driver/sysroot.h"
#include "driver/tree_handle.h"
#include "transfer_service.h"

namespace mx::driver {

// A non-zero number for a card or interrupt handle, unique in the process.
std::uint32_t NextDriverHandle();

class CardRegistration final : public TransferRanges {
 public:
  // Registers the card that the record's items describe: takes the card's lock on its
  // resource0 file (LockCardFile), maps each memory item, opens each I/O item, and fills in the
  // addresses and handles. Every item must match one of the card's regions (or its irq) as the
  // device directory reads now, and the card must have what NEEDS asks. Null, with WHY, when
  // the card cannot be registered; the record's items are then left as they were. A record
  // without items of the driver's types registers nothing. A region of a space the command
  // register does not decode is refused, naming the remedy: nothing would reach the card.
  static std::unique_ptr<CardRegistration> Register(const Sysroot& sysroot, DRV_REGISTRATION_REC& record,
                                                    const CardNeeds& needs, Refusal& why);
  // The same steps, kept by nothing: the lock is tested, not taken, and nothing is mapped; the
  // record is not written. False, with WHY, where Register would refuse.
  static bool Assess(const Sysroot& sysroot, DRV_REGISTRATION_REC record, const CardNeeds& needs, Refusal& why);

  std::uint32_t cardHandle() const { return m_cardHandle; }
  std::uint32_t interruptHandle() const { return m_interruptHandle; }
  const std::string& deviceDir() const { return m_deviceDir; }
  // The card's config file as the registration opened it for reading; invalid for a
  // registration of no card.
  const TreeHandle& configFile() const { return m_config; }
  volatile unsigned char* MemoryAt(std::uint64_t address, std::uint64_t span) const override;
  bool IoAt(std::uint64_t port, std::uint64_t span, const TreeHandle*& file, std::uint64_t& offset) const override;

 private:
  // What the card's resource and irq files say.
  struct CardFiles {
    std::vector<PciRegion> regions;
    std::optional<std::uint32_t> irq;
    Refusal irqWhy;  // why the irq file did not read
  };
  // The addresses or handle one item gets once the whole card is registered.
  struct Answer {
    DRV_RESOURCE_ITEM* item;
    std::uintptr_t transferAddress;
    std::uintptr_t userAddress;
  };

  enum class Keep { Nothing, Card };
  static std::unique_ptr<CardRegistration> Take(const Sysroot& sysroot, DRV_REGISTRATION_REC& record,
                                                const CardNeeds& needs, Keep keep, Refusal& why);
  // The steps of Register, each false with WHY when the card cannot be registered.
  bool LockCard(Refusal& why);
  bool ReadCommand(Refusal& why);
  bool ReadCardFiles(CardFiles& card, Refusal& why) const;
  bool RegisterMemory(CardFiles& card, DRV_RESOURCE_ITEM& item, std::vector<Answer>& answers, Refusal& why);
  bool RegisterIo(CardFiles& card, const DRV_RESOURCE_ITEM& item, Refusal& why);
  bool RegisterInterrupt(const CardFiles& card, DRV_RESOURCE_ITEM& item, std::vector<Answer>& answers, Refusal& why);
  // What NEEDS asks beyond the items: an interrupt line, and a space 0 that base-address
  // register 0 decodes, registered and of at least the bytes asked.
  bool CheckNeeds(CardFiles& card, const CardNeeds& needs, Refusal& why);
  bool HasInterruptLine(const CardFiles& card, Refusal& why) const;
  bool HasSpaceZero(CardFiles& card, std::uint32_t bytesNeeded, Refusal& why);
  void WriteAnswers(const std::vector<Answer>& answers) const;
  // The card's region of KIND at BASE of BYTES, in a space the card decodes, and its file, open
  // for reading and writing while the card is registered and at least as long as the region:
  // the lock's descriptor for resource0, or opened now. Both null, with WHY, when the item
  // cannot be registered.
  struct ItemRegion {
    const PciRegion* region = nullptr;
    const TreeHandle* file = nullptr;
  };
  ItemRegion OpenItemRegion(CardFiles& card, PciRegionKind kind, std::uint32_t base, std::uint32_t bytes, Refusal& why);

  struct MemoryWindow {
    std::uint64_t transferBase;  // the region's bus address: what transfer commands name
    std::uint64_t size;
    Mapping mapping;
  };
  struct IoWindow {
    std::uint64_t portBase;
    std::uint64_t size;
    const TreeHandle* file;  // the lock's descriptor or one of m_regionFiles
  };

  Keep m_keep = Keep::Card;
  std::uint32_t m_cardHandle = 0;
  std::uint32_t m_interruptHandle = 0;
  Sysroot m_sysroot{"/"};  // the tree the card lies in
  std::string m_deviceDir;
  TreeHandle m_lock;                     // resource0, opened for writing and locked; closing it unlocks the card
  std::deque<TreeHandle> m_regionFiles;  // the other regions' files (a deque: windows point into it)
  TreeHandle m_config;                   // config, opened for reading
  std::uint16_t m_command = 0;           // the command register as the registration read it
  std::vector<MemoryWindow> m_memory;
  std::vector<IoWindow> m_io;
};

}  // namespace mx::driver
