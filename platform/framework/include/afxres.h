// The framework's standard command ids (resource scripts include this as they would on Windows).
#pragma once

#ifndef ID_HELP
#define ID_HELP 0xE146
#endif
