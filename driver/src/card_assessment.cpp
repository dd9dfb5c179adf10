// SPDX-License-Identifier: MIT
#include "driver/card_assessment.h"

#include <cstring>

#include "driver/pci_scan.h"
#if !defined(_WIN32)
#include "driver/v4l2_route.h"
#endif
#include "registration.h"
#include "resource_list.h"

namespace mx::driver {

CardAssessment AssessCard(const Sysroot& sysroot, const std::string& deviceDir, const CardNeeds& needs) {
  CardAssessment assessment;
  const std::size_t slash = deviceDir.find_last_of('/');
  const std::optional<PciAddress> address =
      ParsePciAddress(slash == std::string::npos ? deviceDir : deviceDir.substr(slash + 1));
  if (!address) {
    assessment.refusal = deviceDir + ": not a PCI device's directory";
    return assessment;
  }
#if !defined(_WIN32)
  Refusal unlisted;  // a video4linux directory that cannot be listed leaves the register path
  if (const std::optional<V4l2VideoNode> node = FindV4l2VideoNode(sysroot, deviceDir, unlisted)) {
    assessment.v4l2 = AssessV4l2Node(sysroot, *node);
    assessment.refusal = assessment.v4l2->refusal;
    if (!assessment.refusal.refused()) assessment.route = CardAssessment::Route::V4l2;
    return assessment;
  }
#endif
  // The registration record as the card access layer sends it: the card information's list,
  // without its interrupt item unless the layer opens with interrupts.
  DRV_REGISTRATION_REC record;
  std::memset(&record, 0, sizeof record);
  record.Card = DescribeCardResources(sysroot, deviceDir, *address, assessment.passedOver);
  if (record.Card.dwItems == 0) {
    assessment.refusal = assessment.passedOver.refused() ? assessment.passedOver
                                                         : Refusal(deviceDir + "/resource: the card has no region");
    return assessment;
  }
  for (std::uint32_t i = 0; i < record.Card.dwItems && !needs.interrupt; ++i) {
    if (record.Card.Item[i].dwType == DRV_RES_INTERRUPT) record.Card.Item[i].dwType = DRV_RES_NONE;
  }
  if (CardRegistration::Assess(sysroot, record, needs, assessment.refusal)) {
    assessment.route = CardAssessment::Route::Registers;
  }
  return assessment;
}

}  // namespace mx::driver
