// SPDX-License-Identifier: MIT
// The card access layer against a hostile driver: every answer comes from the fuzz input. The
// driver fails a call outright (FALSE, nothing written) or fills the record with whatever the
// input holds: versions, card counts and slots, resource lists with any item count, types,
// bases, sizes and flags, card and interrupt handles, configuration values and read data,
// interrupt enable flags and the waits' counts and stopped flags. Then open, the accessors, the
// interrupt service and close run as a program would use them. What must hold: no access
// outside a record or buffer (the sanitizers), every channel closed again, a failed open leaves
// the caller's handle alone with one of the layer's messages, a successful one clears it.
//
// Three things stay honest, as they are the driver's side of the contract and no layer can
// check them: a memory item's user address is 0 or the test's register window, the driver moves
// exactly the bytes a record asks for, and switching the interrupt off ends a pending wait.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "btdrv/btdrv.h"
#include "card/chips.h"
#include "mx/device_namespace.h"

namespace {

constexpr DWORD kVendor = BT8X8_VENDOR_ID;
constexpr DWORD kDevice = Bt8x8ChipOfNumber(878)->wDeviceId;
constexpr std::size_t kWindowBytes = 0x1000;  // the register window of one mapped memory space

FuzzedDataProvider* g_input = nullptr;          // the answers of the input being run
std::vector<std::uint8_t>* g_window = nullptr;  // where mapped memory items point

bool IsReadCommand(DWORD cmd) { return (cmd >= 20 && cmd <= 22) || (cmd >= 40 && cmd <= 42); }
bool IsWriteCommand(DWORD cmd) { return (cmd >= 23 && cmd <= 25) || (cmd >= 43 && cmd <= 45); }

void FillFromInput(void* bytes, std::size_t count) {
  const std::vector<std::uint8_t> answer = g_input->ConsumeBytes<std::uint8_t>(count);
  if (!answer.empty()) std::memcpy(bytes, answer.data(), answer.size());
}

// A count as a hostile driver states it: often small, sometimes far beyond the record.
DWORD HostileCount() {
  switch (g_input->ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return g_input->ConsumeIntegralInRange<DWORD>(0, 3);
    case 1: return g_input->ConsumeIntegralInRange<DWORD>(0, 40);
    default: return g_input->ConsumeIntegral<DWORD>();
  }
}

// Every memory item, in or beyond the stated count, points at the window or at nothing.
void MapMemoryItems(DRV_RESOURCE_LIST& list) {
  for (DRV_RESOURCE_ITEM& item : list.Item) {
    if (item.dwType != DRV_RES_MEMORY) continue;
    item.I.Mem.dwUserAddr = g_input->ConsumeBool() ? reinterpret_cast<DRV_ADDRESS>(g_window->data()) : 0;
  }
}

void AnswerResourceList(DRV_RESOURCE_LIST& list) {
  FillFromInput(list.Item, sizeof list.Item);
  for (DRV_RESOURCE_ITEM& item : list.Item) {
    // Mostly the types the layer knows, so that the matching is reached.
    if (g_input->ConsumeBool()) item.dwType %= 4;
  }
  list.dwItems = HostileCount();
  MapMemoryItems(list);
}

// One answer to an interrupt wait, drawn when the interrupt is switched on: the wait thread
// takes them in turn and never touches the input, so a run stays the same for the same input.
struct WaitAnswer {
  bool fails;
  std::uint32_t counter, lost, stopped;
};

class HostileChannel final : public mx::kernel::DeviceChannel {
 public:
  BOOL Control(DWORD code, void* record, DWORD size) override {
    if (code == DRV_CODE_IRQ_WAIT) return Wait(record, size);
    if (code == DRV_CODE_IRQ_OFF) SwitchOff();  // even when it then reports failure, see below
    if (g_input == nullptr || record == nullptr) return FALSE;
    if (g_input->ConsumeIntegralInRange<int>(0, 7) == 0) return FALSE;  // fails outright
    switch (code) {
      case DRV_CODE_IRQ_ON:
        if (size == sizeof(DRV_INTERRUPT_REC)) SwitchOn(*static_cast<DRV_INTERRUPT_REC*>(record));
        break;
      case DRV_CODE_GET_VERSION:
        if (size == sizeof(DRV_VERSION_REC)) {
          auto* version = static_cast<DRV_VERSION_REC*>(record);
          FillFromInput(version->cVersionText, sizeof version->cVersionText);
          version->dwVersion = g_input->ConsumeBool() ? g_input->ConsumeIntegralInRange<DWORD>(398, 402)
                                                      : g_input->ConsumeIntegral<DWORD>();
        }
        break;
      case DRV_CODE_FIND_CARDS:
        if (size == sizeof(DRV_SCAN_REC)) {
          auto* scan = static_cast<DRV_SCAN_REC*>(record);
          FillFromInput(scan->cardId, sizeof scan->cardId + sizeof scan->cardSlot);
          scan->dwCards = HostileCount();
        }
        break;
      case DRV_CODE_GET_RESOURCES:
        if (size == sizeof(DRV_CARD_INFO_REC)) {
          auto* info = static_cast<DRV_CARD_INFO_REC*>(record);
          if (g_input->ConsumeBool()) FillFromInput(&info->pciSlot, sizeof info->pciSlot);
          AnswerResourceList(info->Card);
        }
        break;
      case DRV_CODE_LOCK_CARD:
        if (size == sizeof(DRV_REGISTRATION_REC)) {
          auto* reg = static_cast<DRV_REGISTRATION_REC*>(record);
          if (g_input->ConsumeBool()) {
            AnswerResourceList(reg->Card);  // a registration that rewrites the whole list
          } else {
            for (DRV_RESOURCE_ITEM& item : reg->Card.Item) {
              if (item.dwType == DRV_RES_INTERRUPT) item.I.Int.hInterrupt = g_input->ConsumeIntegral<std::uint32_t>();
            }
            MapMemoryItems(reg->Card);
          }
          reg->hCard = g_input->ConsumeBool() ? g_input->ConsumeIntegral<std::uint32_t>() : 0;
        }
        break;
      case DRV_CODE_CONFIG_ACCESS:
        if (size == sizeof(DRV_CONFIG_REC)) {
          auto* config = static_cast<DRV_CONFIG_REC*>(record);
          if (config->pBuffer == nullptr) return FALSE;
          if (config->fIsRead != 0) {
            FillFromInput(config->pBuffer, config->dwBytes);
          } else {
            m_sink.assign(reinterpret_cast<const std::uint8_t*>(config->pBuffer),
                          reinterpret_cast<const std::uint8_t*>(config->pBuffer) + config->dwBytes);
          }
        }
        break;
      case DRV_CODE_TRANSFER:
        if (size == sizeof(DRV_TRANSFER_CMD)) {
          auto* transfer = static_cast<DRV_TRANSFER_CMD*>(record);
          auto* data = reinterpret_cast<std::uint8_t*>(transfer->Data);
          if (data == nullptr) return FALSE;
          if (IsReadCommand(transfer->cmdTrans)) {
            FillFromInput(data, transfer->dwBytes);
          } else if (IsWriteCommand(transfer->cmdTrans)) {
            m_sink.assign(data, data + transfer->dwBytes);
          }
        }
        break;
      default:  // releases need no answer; the layer sends no other code on these paths
        break;
    }
    return g_input->ConsumeBool() ? TRUE : FALSE;  // the result itself must not matter
  }

 private:
  void SwitchOn(DRV_INTERRUPT_REC& irq) {
    // The command list is the driver's to read: all of it, as many as the record says.
    if (irq.Cmd != nullptr)
      m_sink.assign(reinterpret_cast<const std::uint8_t*>(irq.Cmd),
                    reinterpret_cast<const std::uint8_t*>(irq.Cmd + irq.dwCmds));
    std::vector<WaitAnswer> answers(g_input->ConsumeIntegralInRange<std::size_t>(0, 6));
    for (WaitAnswer& a : answers) {
      a = {g_input->ConsumeIntegralInRange<int>(0, 5) == 0, g_input->ConsumeIntegral<std::uint32_t>(),
           g_input->ConsumeIntegral<std::uint32_t>(),
           g_input->ConsumeIntegralInRange<std::uint32_t>(0, 3) == 0 ? 1u : 0u};
    }
    irq.dwCounter = g_input->ConsumeIntegral<std::uint32_t>();
    irq.fEnableOk = g_input->ConsumeBool() ? g_input->ConsumeIntegral<std::uint32_t>() : 0;
    std::lock_guard lock(m_mutex);
    m_waits = std::move(answers);
    m_nextWait = 0;
    m_on = irq.fEnableOk != 0;
  }

  // Switching off always ends a pending wait: the layer's disable waits for its thread without
  // a time limit, so a driver that never ends it would keep close waiting (docs/reliability.md).
  void SwitchOff() {
    std::lock_guard lock(m_mutex);
    m_on = false;
    m_changed.notify_all();
  }

  BOOL Wait(void* record, DWORD size) {
    if (record == nullptr || size != sizeof(DRV_INTERRUPT_REC)) return FALSE;
    auto& irq = *static_cast<DRV_INTERRUPT_REC*>(record);
    std::unique_lock lock(m_mutex);
    if (m_on && m_nextWait < m_waits.size()) {
      const WaitAnswer& a = m_waits[m_nextWait++];
      if (a.fails) return FALSE;
      irq.dwCounter = a.counter;
      irq.dwLost = a.lost;
      irq.fStopped = a.stopped;
      return TRUE;
    }
    m_changed.wait(lock, [this] { return !m_on; });
    irq.fStopped = 1;
    return TRUE;
  }

  std::vector<std::uint8_t> m_sink;  // what write calls carried, read in full
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_on = false;
  std::vector<WaitAnswer> m_waits;
  std::size_t m_nextWait = 0;
};

class HostileDevice final : public mx::kernel::Device {
 public:
  std::unique_ptr<mx::kernel::DeviceChannel> OpenChannel(const mx::kernel::ChannelOpenRequest&) override {
    if (g_input != nullptr && g_input->ConsumeIntegralInRange<int>(0, 15) == 0) return nullptr;
    return std::make_unique<HostileChannel>();
  }
};

bool IsLayerMessage(const char* text) {
  static const char* const kMessages[] = {
      "Cannot open WinDriver device\n",
      "error - incorrect WinDriver version\n",
      "error - Cannot find PCI card\n",
      "Card out of range of available cards\n",
      "error - could not lock device, already in use\n",
      "error - card does not have all items expected for BTDRV\n",
      "error - not enough memory\n",
  };
  return std::any_of(std::begin(kMessages), std::end(kMessages),
                     [text](const char* message) { return std::strcmp(text, message) == 0; });
}

void CheckErrorTextTerminated() {
  if (std::memchr(BTDRV_ErrorText, '\0', sizeof BTDRV_ErrorText) == nullptr) std::abort();
}

// Runs on the wait thread; a stopped wait must never reach it.
void CheckingHandler(BTDRV_HANDLE, BTDRV_INT_RESULT* result) {
  if (result == nullptr || result->fStopped != 0) std::abort();
}

// What a program does with an open card: registers of every width on any space (the valid
// ones and beyond), configuration registers, driver transfers, the input-format byte, the
// interrupt switched on and off.
void UseCard(BTDRV_HANDLE card, FuzzedDataProvider& input) {
  for (int step = 0; step < 48 && input.remaining_bytes() > 0; ++step) {
    const DWORD space = input.ConsumeIntegralInRange<DWORD>(0, BTDRV_SPACES + 1);
    const DWORD offset = input.ConsumeIntegralInRange<DWORD>(0, kWindowBytes - 4);
    switch (input.ConsumeIntegralInRange<int>(0, 11)) {
      case 0: BTDRV_ReadByte(card, space, offset); break;
      case 1: BTDRV_ReadWord(card, space, offset); break;
      case 2: BTDRV_ReadDword(card, space, offset); break;
      case 3: BTDRV_WriteByte(card, space, offset, input.ConsumeIntegral<BYTE>()); break;
      case 4: BTDRV_WriteWord(card, space, offset, input.ConsumeIntegral<WORD>()); break;
      case 5: BTDRV_WriteDword(card, space, offset, input.ConsumeIntegral<DWORD>()); break;
      case 6: BTDRV_ReadConfigDword(card, input.ConsumeIntegral<DWORD>()); break;
      case 7: BTDRV_WriteConfigDword(card, input.ConsumeIntegral<DWORD>(), input.ConsumeIntegral<DWORD>()); break;
      case 8: {
        std::uint8_t buffer[64];
        const DWORD bytes = input.ConsumeIntegralInRange<DWORD>(0, sizeof buffer);
        BTDRV_Transfer(card, space, offset, input.ConsumeBool() ? TRUE : FALSE, buffer, bytes,
                       input.ConsumeIntegralInRange<DWORD>(0, 4));
        break;
      }
      case 9: BTDRV_WriteReg4(card, static_cast<BYTE>(BTDRV_ReadReg4(card) | 0x60)); break;
      case 10:
        if (input.ConsumeBool()) {
          BTDRV_EnableInterrupt(card, CheckingHandler);
        } else {
          BTDRV_DisableInterrupt(card);
        }
        break;
      default: BTDRV_IsSpaceActive(card, input.ConsumeIntegral<DWORD>()); break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mx::kernel::RegisterDevice("WINDRVR.vxd", std::make_shared<HostileDevice>());
  g_window = new std::vector<std::uint8_t>(kWindowBytes);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  g_input = &input;
  const int channelsBefore = mx::kernel::OpenChannelCount();

  const DWORD options = input.ConsumeIntegral<DWORD>();
  const DWORD cardNum = input.ConsumeIntegralInRange<DWORD>(0, 34);

  const DWORD cards = BTDRV_CountCards(kVendor, kDevice);
  CheckErrorTextTerminated();
  if (cards > DRV_MAX_CARDS || (cards == 0) != (BTDRV_ErrorText[0] != '\0')) std::abort();
  if (mx::kernel::OpenChannelCount() != channelsBefore) std::abort();  // count keeps no channel

  BTDRV_HANDLE const untouched = reinterpret_cast<BTDRV_HANDLE>(std::uintptr_t{0x5EC0});
  BTDRV_HANDLE card = untouched;
  if (BTDRV_Open(&card, kVendor, kDevice, cardNum, options)) {
    if (card == untouched || card == nullptr || BTDRV_ErrorText[0] != '\0') std::abort();
    UseCard(card, input);
    BTDRV_Close(card);
  } else {
    CheckErrorTextTerminated();
    if (card != untouched || !IsLayerMessage(BTDRV_ErrorText)) std::abort();
  }
  if (mx::kernel::OpenChannelCount() != channelsBefore) std::abort();  // close closed the channel
  g_input = nullptr;
  return 0;
}
