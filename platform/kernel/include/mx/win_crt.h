// SPDX-License-Identifier: MIT
// The Windows C run-time conversions the program uses beyond the C library (atoi is <cstdlib>'s).
#pragma once

// Writes value as text in the given radix (2..36, lower-case digits) and returns buffer.
// Radix 10 writes a minus sign ahead of a negative value; every other radix writes the value's
// bits as unsigned, as the Windows run-time does. The buffer needs 33 characters for radix 2,
// 12 for radix 10. An unsupported radix writes an empty text.
char* _itoa(int value, char* buffer, int radix);
