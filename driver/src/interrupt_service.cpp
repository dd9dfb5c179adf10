// SPDX-License-Identifier: MIT
#include "interrupt_service.h"

#include <cstring>

#include "driver/pci_command.h"
#include "driver/tree_io.h"
#include "driver/uio_device.h"
#include "driver/refusal_advice.h"
#include "transfer_service.h"

namespace mx::driver {
namespace {

constexpr std::uint32_t kMaxCommands = 64;

}  // namespace

std::shared_ptr<InterruptSession> InterruptSession::Enable(const Sysroot& sysroot,
                                                           std::shared_ptr<CardRegistration> card,
                                                           const DRV_INTERRUPT_REC& record, Refusal& why) {
  auto session = std::shared_ptr<InterruptSession>(new InterruptSession);
  // The list is copied now, as a kernel driver copies it: later changes to the caller's memory
  // do not reach the interrupt.
  if ((record.dwOptions & DRV_INT_OPTION_COMMANDS) != 0 && record.dwCmds != 0) {
    if (record.Cmd == nullptr || record.dwCmds > kMaxCommands) {
      why = "the interrupt's command list is missing or longer than " + std::to_string(kMaxCommands);
      return nullptr;
    }
    session->m_commands.assign(record.Cmd, record.Cmd + record.dwCmds);
  }

  const std::string& dir = card->deviceDir();
  std::optional<std::string> uio = FindUioName(sysroot, dir, why);
  if (!uio) return nullptr;
  // The count before the device is opened: interrupts between the two are reported late, never lost.
  Refusal baselineWhy;
  std::optional<std::uint32_t> baseline = ReadUioEventCount(sysroot, dir, *uio, baselineWhy);
  session->m_device = InterruptDevice::Open(sysroot, sysroot.DevNode(*uio), why);
  if (!session->m_device) return nullptr;
  // uio_pci_generic masks the line at each interrupt and leaves the unmask to us, through config.
  session->m_configPath = dir + "/config";
  session->m_config = OpenTreeFile(sysroot, session->m_configPath, TreeAccess::ReadWrite, TreeFileKind::Attribute, why);
  if (!session->m_config.valid()) {
    AddRefusalAdvice(sysroot, dir, why, false);
    why.remedy += " (the interrupt is unmasked through it after each one)";
    return nullptr;
  }
  session->m_haveBaseline = baseline.has_value();
  session->m_lastEvent = baseline.value_or(0);
  session->m_card = std::move(card);
  session->SetInterruptControl(true);
  return session;
}

InterruptSession::~InterruptSession() {
  if (m_device && !m_stopped.load()) SetInterruptControl(false);
}

// A UIO driver with an interrupt control unmasks the line when 1 is written and masks it for 0;
// uio_pci_generic has none (the write fails with ENOSYS) and masks the line at each interrupt by
// setting INTx-disable in the command register, which only clearing it again undoes.
void InterruptSession::SetInterruptControl(bool on) {
  if (m_device->characterDevice()) m_device->WriteControl(on ? 1 : 0);
  Refusal why;
  if (on && !UnmaskPciInterrupt(m_config, m_configPath, why)) ReportRefusal(why);
}

void InterruptSession::Stop() {
  if (m_stopped.exchange(true)) return;
  SetInterruptControl(false);
  m_device->Wake();
}

InterruptSession::Drain InterruptSession::DrainEvents(std::uint32_t& newEvents) {
  newEvents = 0;
  bool any = false;
  for (;;) {
    unsigned char buffer[256];
    const std::size_t want = m_device->characterDevice() ? 4 : sizeof buffer;  // UIO reads exactly one count
    const std::int64_t got = m_device->ReadNow(buffer, want);
    if (got < 0) return Drain::Failed;
    if (got == 0) break;
    for (std::int64_t i = 0; i < got; ++i) {
      m_partial[m_partialBytes++] = buffer[i];
      if (m_partialBytes < 4) continue;
      m_partialBytes = 0;
      std::uint32_t count;
      std::memcpy(&count, m_partial, 4);
      // The device gives its running count; the difference is what happened since (it wraps).
      // A count not ahead of the last one was already taken in, from the file or the FIFO.
      const std::uint32_t delta = m_haveBaseline ? count - m_lastEvent : 1;
      if (m_haveBaseline && static_cast<std::int32_t>(delta) <= 0) continue;
      m_haveBaseline = true;
      m_lastEvent = count;
      newEvents += delta;
      any = any || delta != 0;
    }
  }
  return any ? Drain::Events : Drain::Nothing;
}

bool InterruptSession::Wait(DRV_INTERRUPT_REC& record) {
  for (;;) {
    if (m_stopped.load()) {
      record.fStopped = 1;
      return true;
    }
    {
      std::lock_guard lock(m_mutex);
      if (m_unmaskAtNextWait) {
        SetInterruptControl(true);
        m_unmaskAtNextWait = false;
      }
      std::uint32_t events = 0;
      Drain drained = DrainEvents(events);
      if (drained == Drain::Failed) return false;
      if (drained == Drain::Events && events != 0) {
        for (const DRV_TRANSFER_CMD& command : m_commands) PerformTransfer(*m_card, command);
        m_unmaskAtNextWait = true;
        m_counter += events;
        m_lost += events - 1;
        record.dwCounter = m_counter;
        record.dwLost = m_lost;
        record.fStopped = 0;
        return true;
      }
    }
    if (!m_device->WaitReadable() && !m_stopped.load()) return false;
  }
}

}  // namespace mx::driver
