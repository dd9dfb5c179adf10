// SPDX-License-Identifier: MIT
#include "transfer_service.h"

#include <cstring>

#include "driver/tree_io.h"

namespace mx::driver {
namespace {

// Carries out one transfer command: its code is decoded into a space, a direction and a unit
// width, the whole range it will touch is looked up in the caller's ranges, and the units are then
// moved one at a time. Memory goes through mapped registers, I/O through positioned reads and
// writes of a file. Nothing is moved until decoding, buffer and range have all been accepted.
enum class Space { Io, Memory };

struct Decoded {
  Space space;
  bool write;
  bool valueInData;  // commands 15 and 35 carry the value itself
  unsigned unit;     // bytes per unit
};

bool Decode(std::uint32_t code, Decoded& out) {
  // The three codes from each base stand for 1, 2 and 4 bytes, so base + 2 gives 1 << 2 = 4.
  auto width = [](std::uint32_t w) { return 1u << w; };
  if (code >= DRV_CMD_IO_READ && code < DRV_CMD_IO_READ + 3) {
    out = {Space::Io, false, false, width(code - DRV_CMD_IO_READ)};
  } else if (code >= DRV_CMD_IO_WRITE && code < DRV_CMD_IO_WRITE + 3) {
    out = {Space::Io, true, false, width(code - DRV_CMD_IO_WRITE)};
  } else if (code >= DRV_CMD_MEM_READ && code < DRV_CMD_MEM_READ + 3) {
    out = {Space::Memory, false, false, width(code - DRV_CMD_MEM_READ)};
  } else if (code >= DRV_CMD_MEM_WRITE && code < DRV_CMD_MEM_WRITE + 3) {
    out = {Space::Memory, true, false, width(code - DRV_CMD_MEM_WRITE)};
  } else if (code == DRV_CMD_IO_WRITE_DWORD_VALUE) {
    out = {Space::Io, true, true, 4};
  } else if (code == DRV_CMD_MEM_WRITE_DWORD_VALUE) {
    out = {Space::Memory, true, true, 4};
  } else {
    return false;
  }
  return true;
}

// One load or store of the unit's width, as the card expects a register access; an address
// that is not aligned to it is moved byte by byte.
void CopyFromRegister(volatile unsigned char* reg, unsigned char* out, unsigned unit) {
  const auto where = reinterpret_cast<std::uintptr_t>(reg);
  if (unit == 4 && where % 4 == 0) {
    std::uint32_t v = *reinterpret_cast<volatile std::uint32_t*>(reg);
    // The caller's buffer may lie at any address, so only the register side needs alignment.
    std::memcpy(out, &v, 4);
  } else if (unit == 2 && where % 2 == 0) {
    std::uint16_t v = *reinterpret_cast<volatile std::uint16_t*>(reg);
    std::memcpy(out, &v, 2);
  } else {
    for (unsigned i = 0; i < unit; ++i) out[i] = reg[i];
  }
}

void CopyToRegister(volatile unsigned char* reg, const unsigned char* in, unsigned unit) {
  const auto where = reinterpret_cast<std::uintptr_t>(reg);
  if (unit == 4 && where % 4 == 0) {
    std::uint32_t v;
    std::memcpy(&v, in, 4);
    *reinterpret_cast<volatile std::uint32_t*>(reg) = v;
  } else if (unit == 2 && where % 2 == 0) {
    std::uint16_t v;
    std::memcpy(&v, in, 2);
    *reinterpret_cast<volatile std::uint16_t*>(reg) = v;
  } else {
    for (unsigned i = 0; i < unit; ++i) reg[i] = in[i];
  }
}

void PortRead(const TreeHandle& file, std::uint64_t offset, unsigned char* out, unsigned unit) {
  // A short read counts as refused too: bytes that did arrive are overwritten, so the caller never
  // sees a mix.
  if (ReadTreeAt(file, offset, out, unit) != unit) std::memset(out, 0xff, unit);
}

void PortWrite(const TreeHandle& file, std::uint64_t offset, const unsigned char* in, unsigned unit) {
  // A failed port write is reported to nobody, as on the bus.
  WriteTreeAt(file, offset, in, unit);
}

}  // namespace

bool PerformTransfer(const TransferRanges& ranges, const DRV_TRANSFER_CMD& command) {
  Decoded op;
  if (!Decode(command.cmdTrans, op)) return false;

  // Here Data is the value, cut to its low 32 bits; for the other commands it is the buffer's
  // address.
  std::uint32_t value = static_cast<std::uint32_t>(command.Data);
  unsigned char* buffer =
      op.valueInData ? reinterpret_cast<unsigned char*>(&value) : reinterpret_cast<unsigned char*>(command.Data);
  // A remainder is dropped: 10 bytes in units of 4 make 2 units, and the last 2 bytes stay
  // untouched. Fewer bytes than one unit make none, which is refused below.
  const std::uint64_t units = op.valueInData ? 1 : command.dwBytes / op.unit;
  if (buffer == nullptr || units == 0) return false;
  const bool advance = !op.valueInData && command.fAutoinc != 0;
  // Without fAutoinc every unit goes to the same address, so only one unit has to lie in range: 8
  // units of 4 bytes span 32 bytes when advancing, 4 when not.
  const std::uint64_t span = advance ? units * op.unit : op.unit;
  const std::uint64_t address = command.dwPort;

  if (op.space == Space::Memory) {
    volatile unsigned char* base = ranges.MemoryAt(address, span);
    if (base == nullptr) return false;
    for (std::uint64_t i = 0; i < units; ++i) {
      volatile unsigned char* reg = base + (advance ? i * op.unit : 0);
      // The buffer moves on even when the register does not, so repeated reads of one register
      // fill successive units.
      unsigned char* data = buffer + i * op.unit;
      if (op.write) {
        CopyToRegister(reg, data, op.unit);
      } else {
        CopyFromRegister(reg, data, op.unit);
      }
    }
    return true;
  }

  const TreeHandle* file = nullptr;
  std::uint64_t offset = 0;
  if (!ranges.IoAt(address, span, file, offset)) return false;
  for (std::uint64_t i = 0; i < units; ++i) {
    const std::uint64_t at = offset + (advance ? i * op.unit : 0);
    unsigned char* data = buffer + i * op.unit;
    if (op.write) {
      PortWrite(*file, at, data, op.unit);
    } else {
      PortRead(*file, at, data, op.unit);
    }
  }
  // True means the range was accepted; a port read or write that failed on the way does not change
  // it.
  return true;
}

}  // namespace mx::driver
