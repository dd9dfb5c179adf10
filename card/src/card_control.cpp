// SPDX-License-Identifier: MIT
#include "card/card_control.h"

#include "card/card_profile.h"

#if !defined(_WIN32)
#include "driver/v4l2_route.h"
#endif

namespace {

// The model's row, or null for an index the table does not hold.
const CARD_PROFILE* ProfileOf(LONG card) {
  if (card < 0 || card >= CARD_PROFILE_COUNT) return nullptr;
  return &g_CardProfiles[card];
}

// Bytes of address space 0 of an open card, from the registration item behind it; 0 when the
// space is not active.
DWORD SpaceZeroBytes(BTDRV_HANDLE hCard) {
  const DRV_RESOURCE_ITEM* pItem = BTDRV_SpaceItem(hCard, 0);
  if (pItem == nullptr) return 0;
  return hCard->addrSpace[0].fIsMemory != 0 ? pItem->I.Mem.dwBytes : pItem->I.IO.dwBytes;
}

}  // namespace

#if !defined(_WIN32)
// The V4L2 route: the kernel driver switches its inputs and drives the pins from its own card
// table; a refused step is said on the debug channel, as the driver service says its own.
class CCardControl::CV4l2Route {
 public:
  explicit CV4l2Route(mx::driver::V4l2Card card) : m_card(std::move(card)) {}

  // The routes of the chips' first cards, from one scan of the tree.
  class Finder {
   public:
    Finder() : m_routes(mx::driver::V4l2Routes::Scan(BT8X8_VENDOR_ID)) {}
    // The chip's first card is on the V4L2 route: its node opened into ROUTE, or ROUTE left
    // empty when it cannot be (the trace says why). False for a card on the register path.
    bool Probe(const BT8X8_CHIP& chip, std::unique_ptr<CV4l2Route>& route) const {
      mx::driver::Refusal why;
      mx::driver::V4l2RouteProbe probe = m_routes.Probe(chip.wDeviceId, why);
      if (probe.card) route = std::make_unique<CV4l2Route>(std::move(*probe.card));
      if (why.refused()) mx::driver::ReportRefusal(why);
      return probe.onRoute;
    }

   private:
    mx::driver::V4l2Routes m_routes;
  };

  bool SwitchOn(LONG input) {
    mx::driver::Refusal why;
    return m_card.SwitchOn(input, why) || Refused(why);
  }
  bool Mute() {
    mx::driver::Refusal why;
    return m_card.Mute(why) || Refused(why);
  }

 private:
  static bool Refused(const mx::driver::Refusal& why) {
    mx::driver::ReportRefusal(why);
    return false;
  }
  mx::driver::V4l2Card m_card;
};
#else
// The Windows build drives every card through its registers.
class CCardControl::CV4l2Route {
 public:
  struct Finder {
    bool Probe(const BT8X8_CHIP&, std::unique_ptr<CV4l2Route>&) const { return false; }
  };
  bool SwitchOn(LONG) { return false; }
  bool Mute() { return false; }
};
#endif

CCardControl::CCardControl() : m_bSoundOn(false) { ProbeChip(); }

CCardControl::~CCardControl() {
  if (m_hCard != nullptr) BTDRV_Close(m_hCard);
}

void CCardControl::ProbeChip() {
  m_nChipType = CHIP_NONE;
  // A later find replaces an earlier one, on either route.
  const CV4l2Route::Finder routes;
  for (const BT8X8_CHIP& chip : g_Bt8x8Chips) {
    std::unique_ptr<CV4l2Route> pRoute;
    if (routes.Probe(chip, pRoute)) {
      // Owned by a kernel driver: never through the registers, which it rewrites on every open.
      if (pRoute == nullptr) continue;
      if (m_hCard != nullptr) BTDRV_Close(m_hCard);
      m_hCard = nullptr;
      m_pV4l2Route = std::move(pRoute);
      m_nChipType = chip.nChipType;
      continue;
    }
    BTDRV_HANDLE hEarlier = m_hCard;
    if (BTDRV_Open(&m_hCard, BT8X8_VENDOR_ID, chip.wDeviceId, 0, CARD_OPEN_OPTIONS) == 0) continue;
    // A space 0 too small for the registers this class writes is no card it can drive.
    if (SpaceZeroBytes(m_hCard) < BT8X8_REGISTER_SPAN) {
      BTDRV_Close(m_hCard);
      m_hCard = hEarlier;
      continue;
    }
    // The earlier card is not used again; giving it back now leaves it unlocked for others.
    if (hEarlier != nullptr) BTDRV_Close(hEarlier);
    m_pV4l2Route.reset();
    m_nChipType = chip.nChipType;
  }
}

BOOL CCardControl::IsCardFound() const { return m_nChipType != CHIP_NONE; }

BOOL CCardControl::WasRefused() const { return m_bRefused; }

void CCardControl::SelectInput(LONG card, LONG input) {
  m_nCard = card;
  m_nInput = input;
  m_bRefused = false;
  const CARD_PROFILE* profile = ProfileOf(m_nCard);
  if (m_pV4l2Route != nullptr) {
    m_bRefused = !m_pV4l2Route->SwitchOn(m_nInput);
  } else if (profile != nullptr && m_hCard != nullptr) {
    DWORD dwMux = profile->dwMuxTuner;
    DWORD dwGpio = profile->dwGpioTuner;
    if (m_nInput == 1) {
      dwMux = profile->dwMuxVideo1;
      dwGpio = profile->dwGpioVideo1;
    } else if (m_nInput == 2) {
      dwMux = profile->dwMuxVideo2;
      dwGpio = profile->dwGpioVideo2;
    }
    // Values are ORed in whole: pattern bits outside the mask are set too, as the boards expect.
    WriteReg(REG_INPUT_FORMAT, (ReadReg(REG_INPUT_FORMAT) & ~profile->dwMuxMask) | dwMux);
    WriteReg(REG_GPIO_DATA, (ReadReg(REG_GPIO_DATA) & ~profile->dwGpioMask) | dwGpio);
    // The pins get their level before they become outputs.
    WriteReg(REG_GPIO_OUT_ENABLE, ReadReg(REG_GPIO_OUT_ENABLE) | profile->dwGpioMask);
  }
  m_bSoundOn = true;
}

void CCardControl::Mute(LONG card, LONG /*input*/) {
  m_nCard = card;
  m_bRefused = false;
  const CARD_PROFILE* profile = ProfileOf(m_nCard);
  if (m_pV4l2Route != nullptr) {
    m_bRefused = !m_pV4l2Route->Mute();
  } else if (profile != nullptr && m_hCard != nullptr)
    WriteReg(REG_GPIO_DATA, (ReadReg(REG_GPIO_DATA) & ~profile->dwGpioMask) | profile->dwGpioMute);
  m_bSoundOn = false;
}

DWORD CCardControl::ReadReg(DWORD offset) { return BTDRV_ReadDword(m_hCard, 0, offset); }

void CCardControl::WriteReg(DWORD offset, DWORD value) { BTDRV_WriteDword(m_hCard, 0, offset, value); }
