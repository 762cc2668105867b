// The DOS build's calls of the last block of services.h, each one INT 21h
// through dos_int21 in services.cpp; inline, as each is a few bytes at
// its one or two callers.
#pragma once

// AX, DX, and BX = SI in; AX out, or dos_refused when DOS sets carry.
uint16_t dos_int21(uint32_t eax, uint32_t edx, uint32_t ebx);

inline void dos_print_char(char c) { dos_int21(0x0200, static_cast<uint8_t>(c), 0); }
inline uint8_t dos_get_drive() { return static_cast<uint8_t>(dos_int21(0x1900, 0, 0)); }
inline void dos_set_drive(uint8_t drive) { dos_int21(0x0E00, drive, 0); }
// On success DOS leaves 0100h in AX, nothing like dos_refused.
inline bool dos_get_directory(char* path64) { return dos_int21(0x4700, 0, near_offset(path64)) != dos_refused; }
inline void dos_set_directory(const char* path) { dos_int21(0x3B00, near_offset(path), 0); }
inline uint16_t dos_get_alloc_strategy() { return dos_int21(0x5800, 0, 0); }
inline void dos_set_alloc_strategy(uint16_t strategy) { dos_int21(0x5801, 0, strategy); }
// Only AL is the answer; 5803h wants a clean BX.
inline uint16_t dos_get_umb_link() {
    const uint16_t link = dos_int21(0x5802, 0, 0);
    return link == dos_refused ? link : static_cast<uint8_t>(link);
}
inline void dos_set_umb_link(uint16_t link) { dos_int21(0x5803, 0, link); }
