#include "chip_text.h"

#include "card/card_control.h"

const char* ChipTypeText(int nChipType) {
  switch (nChipType) {
    case CHIP_BT848: return "BT 848";
    case CHIP_BT849: return "BT 849";
    case CHIP_BT878: return "BT 878";
    case CHIP_BT879: return "BT 879";
    default: return "Failed";  // CHIP_NONE and anything the probe cannot have given
  }
}
