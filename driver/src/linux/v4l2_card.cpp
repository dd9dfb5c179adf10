// SPDX-License-Identifier: MIT
// The V4L2 route: ioctls on the card's video node, as the kernel's V4L2 documentation gives them.
#include "driver/v4l2_card.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/refusal_advice.h"
#include "driver/sysfs_file.h"
#include "driver/tree_io.h"
#include "mx/posix/retry.h"

namespace mx::driver {
namespace {

// Reaches a card through the video node its kernel driver registered, to read its identity, inputs
// and controls and to switch its sound on or off. FindV4l2VideoNode gives the node's path,
// V4l2Card::Open opens it, and the other methods send their ioctls to that descriptor. Open
// returns a card even when it fails, one with an invalid descriptor and the reason in why, so
// callers must check before using it. Ioctls interrupted by a signal are made again.
template <typename Argument>
int Ioctl(int fd, unsigned long request, Argument* argument) {
  return posix::RetryOnInterrupt([&] { return ::ioctl(fd, request, argument); });
}

// A fixed-size text field of a V4L2 record, which the driver need not end with a NUL.
template <std::size_t N>
std::string FieldText(const __u8 (&field)[N]) {
  const auto* begin = reinterpret_cast<const char*>(field);
  // The search stops at N, so a field filled to its last byte gives all N characters and nothing
  // beyond the array is read.
  return std::string(begin, std::find(begin, begin + N, '\0'));
}

// The number of "videoN", or nothing for any other name (vbi0, radio0, video0x).
std::optional<unsigned long> VideoNumber(const std::string& name) {
  constexpr std::string_view kPrefix = "video";
  // The bare word "video" is refused here, as it has no digits to parse; "video12" goes on with
  // "12".
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  const std::optional<std::uint64_t> number = ParseDecimal(std::string_view(name).substr(kPrefix.size()));
  if (!number) return std::nullopt;
  return static_cast<unsigned long>(*number);
}

// A control as a reader of the trace knows it.
std::string ControlName(std::uint32_t id) {
  if (id == V4L2_CID_AUDIO_MUTE) return "mute";
  if (id == kBttvAutoMuteControl) return "auto_mute";
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(id));
  return hex;
}

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

// An empty result has two meanings. When the card has no video4linux directory, or no videoN in
// it, why is left untouched; when the directory exists but cannot be listed, why says so.
std::optional<V4l2VideoNode> FindV4l2VideoNode(const Sysroot& sysroot, const std::string& deviceDir, Refusal& why) {
  const std::string dir = deviceDir + "/video4linux";
  Refusal listing;
  const std::optional<std::vector<std::string>> names = ListTreeDirectory(sysroot, dir, listing);
  if (!names) {
    if (listing.error != ENOENT && listing.error != ENOTDIR) why = listing;
    return std::nullopt;
  }
  std::optional<std::pair<unsigned long, std::string>> lowest;
  for (const std::string& name : *names) {
    const std::optional<unsigned long> number = VideoNumber(name);
    // Compared as numbers, since by name video10 would come before video2.
    if (number && (!lowest || *number < lowest->first)) lowest = std::make_pair(*number, name);
  }
  if (!lowest) return std::nullopt;
  V4l2VideoNode found;
  found.name = lowest->second;
  found.node = sysroot.DevNode(found.name);
  Refusal unnamed;  // a node without a readable name is still the node
  if (const std::optional<std::string> text = ReadTextFile(sysroot, dir + "/" + found.name + "/name", unnamed)) {
    found.sysfsName = WithoutLineEnd(*text);
  }
  return found;
}

V4l2Card V4l2Card::Open(const Sysroot& sysroot, const std::string& node, Refusal& why) {
  TreeFileInfo info;
  // Any kind is accepted here so that the check below can refuse a wrong one in terms of V4L2.
  posix::UniqueFd fd = OpenTreeFile(sysroot, node, TreeAccess::ReadWrite, TreeFileKind::Any, why, &info);
  if (!fd.valid()) {
    // The node's group is the distribution's (video): the advice names it, never the card's group.
    AddAccessAdvice(sysroot, why);
    if (why.error == ENOENT) why.remedy += "; the kernel registered the node for the card, but udev has not made it";
    return V4l2Card(posix::UniqueFd(), node);
  }
  if (!info.characterDevice) {
    struct stat kind {};
    // If fstat fails, mode 0 matches no file type and the message says "of an unknown kind".
    const mode_t mode = ::fstat(fd.get(), &kind) == 0 ? kind.st_mode : 0;
    why = {node + ": " + FileKindName(mode) + ", not the V4L2 character device; refused", node};
    return V4l2Card(posix::UniqueFd(), node);
  }
  return V4l2Card(std::move(fd), node);
}

Refusal V4l2Card::Refused(const std::string& request, int error) const {
  // EBUSY is the one error with a remedy of its own. Callers pass errno as an argument, so it must
  // still be that of the failed ioctl when they get here.
  if (error == EBUSY) {
    Refusal busy(m_node + " is in use: " + request + ": " + SystemReason(error), m_node, error);
    busy.remedy = "; another program records from the card or holds its V4L2 priority: close it, then try again";
    return busy;
  }
  return {m_node + ": " + request + ": " + SystemReason(error), m_node, error};
}

std::optional<V4l2CardIdentity> V4l2Card::Identity(Refusal& why) const {
  v4l2_capability capability{};
  if (Ioctl(m_fd.get(), VIDIOC_QUERYCAP, &capability) != 0) {
    why = Refused("VIDIOC_QUERYCAP", errno);
    return std::nullopt;
  }
  return V4l2CardIdentity{FieldText(capability.driver), FieldText(capability.card), FieldText(capability.bus_info)};
}

std::optional<std::vector<V4l2Input>> V4l2Card::Inputs(Refusal& why) const {
  std::vector<V4l2Input> inputs;
  // V4L2 numbers inputs from 0 without gaps and has no call for their count, so the loop asks
  // until EINVAL. If index 0 already gives EINVAL, the result is an empty list, not a failure.
  for (std::uint32_t index = 0;; ++index) {
    v4l2_input input{};
    input.index = index;
    if (Ioctl(m_fd.get(), VIDIOC_ENUMINPUT, &input) != 0) {
      if (errno == EINVAL) break;  // past the last input
      why = Refused("VIDIOC_ENUMINPUT " + std::to_string(index), errno);
      return std::nullopt;
    }
    inputs.push_back({input.index, FieldText(input.name), input.type == V4L2_INPUT_TYPE_TUNER});
  }
  return inputs;
}

std::optional<std::uint32_t> V4l2Card::CurrentInput(Refusal& why) const {
  int index = 0;
  if (Ioctl(m_fd.get(), VIDIOC_G_INPUT, &index) != 0) {
    why = Refused("VIDIOC_G_INPUT", errno);
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(index);
}

std::optional<std::uint32_t> V4l2Card::Priority(Refusal& why) const {
  __u32 priority = 0;
  if (Ioctl(m_fd.get(), VIDIOC_G_PRIORITY, &priority) != 0) {
    why = Refused("VIDIOC_G_PRIORITY", errno);
    return std::nullopt;
  }
  return priority;
}

// Any failed query counts as not having the control, and so does a control the driver knows but
// marks as disabled. No reason is reported, since the answer only decides whether to set it.
bool V4l2Card::HasControl(std::uint32_t id) const {
  v4l2_queryctrl query{};
  query.id = id;
  return Ioctl(m_fd.get(), VIDIOC_QUERYCTRL, &query) == 0 && query.id == id &&
         (query.flags & V4L2_CTRL_FLAG_DISABLED) == 0;
}

std::optional<std::int32_t> V4l2Card::Control(std::uint32_t id, Refusal& why) const {
  v4l2_control control{};
  control.id = id;
  if (Ioctl(m_fd.get(), VIDIOC_G_CTRL, &control) != 0) {
    why = Refused("VIDIOC_G_CTRL " + ControlName(id), errno);
    return std::nullopt;
  }
  return control.value;
}

bool V4l2Card::SetControl(std::uint32_t id, std::int32_t value, Refusal& why) const {
  v4l2_control control{};
  control.id = id;
  control.value = value;
  if (Ioctl(m_fd.get(), VIDIOC_S_CTRL, &control) == 0) return true;
  // The text names both control and value: clearing the mute reads "VIDIOC_S_CTRL mute 0".
  why = Refused("VIDIOC_S_CTRL " + ControlName(id) + " " + std::to_string(value), errno);
  return false;
}

// Makes the chosen source audible in three steps: auto-mute off, input selected, mute cleared. The
// mute comes last so that a muted card stays silent until the right input is in place. The first
// failure ends the sequence, and steps already done are not undone.
bool V4l2Card::SwitchOn(long source, Refusal& why) const {
  const std::optional<std::vector<V4l2Input>> inputs = Inputs(why);
  if (!inputs) return false;
  // The pointer leads into the list above, which must stay alive and unchanged until the last use
  // of input.
  const V4l2Input* input = ChooseV4l2Input(*inputs, source);
  if (input == nullptr) {
    why = {m_node + " has no input for source " + std::to_string(source) + " (" + V4l2SourceName(source) +
               "); its inputs are " + V4l2InputList(*inputs),
           m_node};
    why.remedy = "; choose a source the card has, or tell the driver which board it is (muxaphon-check says how)";
    return false;
  }
  // Not every driver has this control, so a missing one is passed over; one that is there but
  // cannot be cleared stops the switch.
  if (HasControl(kBttvAutoMuteControl) && !SetControl(kBttvAutoMuteControl, 0, why)) return false;
  // The ioctl takes a pointer to an int and may write to it, hence a copy rather than the list's
  // own index.
  int index = static_cast<int>(input->index);
  if (Ioctl(m_fd.get(), VIDIOC_S_INPUT, &index) != 0) {
    why = Refused("VIDIOC_S_INPUT " + std::to_string(input->index) + " (" + input->name + ")", errno);
    return false;
  }
  return SetControl(V4L2_CID_AUDIO_MUTE, 0, why);
}

// Only the mute control changes: the input and auto-mute stay as SwitchOn left them.
bool V4l2Card::Mute(Refusal& why) const { return SetControl(V4L2_CID_AUDIO_MUTE, 1, why); }

}  // namespace mx::driver
