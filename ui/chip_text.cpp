#include "chip_text.h"

const char* ChipTypeText(int nChipType) {
  switch (nChipType) {
    case 1: return "BT 848";
    case 2: return "BT 849";
    case 3: return "BT 878";
    case 4: return "BT 879";
    default: return "Failed";
  }
}
