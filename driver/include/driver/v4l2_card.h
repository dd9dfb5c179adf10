// SPDX-License-Identifier: MIT
// A Bt8x8 card that a kernel V4L2 driver (bttv) owns, reached through its video node as any V4L2
// program reaches it: the driver drives the multiplexer and the GPIO pins from its own card
// table, and rewrites them on every open and close, so the registers are left to it. Only the
// kernel's UAPI header is used, no library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/refusal.h"
#include "driver/sysroot.h"
#include "driver/v4l2_facts.h"
#include "driver/v4l2_sources.h"
#include "mx/posix/unique_fd.h"

namespace mx::driver {

// bttv's own control that mutes the card when its last user closes it (default on).
inline constexpr std::uint32_t kBttvAutoMuteControl = 0x00981911;  // V4L2_CID_USER_BTTV_BASE + 1

// The video node under DEVICEDIR, the lowest-numbered when there are several; nothing when the
// device has none (no video4linux directory, or no videoN in it). WHY is set only when the
// directory is there but cannot be read.
std::optional<V4l2VideoNode> FindV4l2VideoNode(const Sysroot& sysroot, const std::string& deviceDir, Refusal& why);

class V4l2Card {
 public:
  // NODE (a path of SYSROOT) opened for reading and writing; it must be a character device.
  // Invalid, with WHY naming the node and what the user can do (the node's group), on failure.
  static V4l2Card Open(const Sysroot& sysroot, const std::string& node, Refusal& why);

  bool valid() const { return m_fd.valid(); }
  const std::string& node() const { return m_node; }

  std::optional<V4l2CardIdentity> Identity(Refusal& why) const;
  std::optional<std::vector<V4l2Input>> Inputs(Refusal& why) const;
  std::optional<std::uint32_t> CurrentInput(Refusal& why) const;
  // The highest priority any program holds on the node (VIDIOC_G_PRIORITY).
  std::optional<std::uint32_t> Priority(Refusal& why) const;
  // Whether the driver has control ID at all (VIDIOC_QUERYCTRL), and its value.
  bool HasControl(std::uint32_t id) const;
  std::optional<std::int32_t> Control(std::uint32_t id, Refusal& why) const;

  // Sound on with SOURCE (see ChooseV4l2Input): bttv's auto-mute off where the driver has it
  // (else the driver mutes the card when this process closes the node), then the input, then
  // the mute control off. The first step refused stops the rest: EBUSY, a program that holds
  // the priority record, reads "in use". A source the card has no input for switches nothing.
  bool SwitchOn(long source, Refusal& why) const;
  // Sound off: the mute control on, nothing else.
  bool Mute(Refusal& why) const;

 private:
  V4l2Card(posix::UniqueFd fd, std::string node) : m_fd(std::move(fd)), m_node(std::move(node)) {}
  bool SetControl(std::uint32_t id, std::int32_t value, Refusal& why) const;
  // The refusal of REQUEST (as the header names it) with the system's ERROR.
  Refusal Refused(const std::string& request, int error) const;

  posix::UniqueFd m_fd;
  std::string m_node;
};

}  // namespace mx::driver
