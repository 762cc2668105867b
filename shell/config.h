// The build switch: SHELL_QUICK=0 builds the game shell, 1 the quick shell.
#pragma once

#include <stdint.h>

#ifndef SHELL_QUICK
#error "SHELL_QUICK must be 0 or 1"
#endif

inline constexpr bool quick_build = SHELL_QUICK != 0;

// Size of the shell's own DOS memory block, counted from its PSP.
inline constexpr uint16_t shell_paragraphs = quick_build ? 0x320 : 0x300;
