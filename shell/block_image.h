// The block's initial image, built at compile time from the layout.
#pragma once

#include "param_block.h"

namespace block_image {

// Shirt numbers by position within a roster group; 13 is left out.
inline constexpr uint8_t shirt_numbers[16] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 12, 14, 15, 16, 17};

// The low seven bits are a record's place within its group, each of 0 to 15 once; the last four
// entries also have the top bit set.
inline constexpr uint8_t roster_order[16] = {0x0A, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                             0x07, 0x08, 0x09, 0x0B, 0x8C, 0x8D, 0x8E, 0x8F};

inline constexpr const char* surnames[ROSTER_RECORDS] = {
    // group 1
    "ALDERWICK", "BRAMHOPE", "CULVERSON", "DUNMERE", "ELLSWORTH", "FAIRBROTHER",
    "GILCHREST", "HARROWBY", "IVERSON", "JOLLIFANT", "KESTLE", "LANGTREE",
    "MC ALDEN", "NETHERCOTT", "OSBALDE", "PENHALLOW",
    // group 2: every name begins with Z
    "ZABELL", "ZANDERSON", "ZARKWOOD", "ZELLWEG", "ZENNOR", "ZEPHYRE",
    "ZILLMANN", "ZIMMERLY", "ZOBELL", "ZOLLNER", "ZORRIDGE", "ZUBERTI",
    "ZUNDERLY", "ZWEIGART", "ZYLSTRA", "ZAN DERBY",
};

inline constexpr uint8_t group1_lead1 = 0x81;
inline constexpr uint8_t group2_lead1 = 0x87;
inline constexpr uint8_t group2_lead2 = 0xB4;

// Group 1's second leading byte follows the record's place in the order list.
constexpr uint8_t group1_lead2(int record) {
    // The top bit is masked off before comparing. Record 10 stands first and gets 35, record 0
    // stands second and gets 45, record 15 stands last and gets 185, which still fits a byte.
    for (int p = 0; p < 16; ++p)
        if ((roster_order[p] & 0x7F) == record) return static_cast<uint8_t>(35 + 10 * p);
    return 0;
}

// n runs from 0 to 31: 0 to 15 make group 1, the rest group 2.
constexpr RosterRecord make_record(int n) {
    RosterRecord r{};
    const int pos = n % 16;
    r.lead1 = n < 16 ? group1_lead1 : group2_lead1;
    r.lead2 = n < 16 ? group1_lead2(pos) : group2_lead2;
    const uint8_t shirt = shirt_numbers[pos];
    // Right-aligned in two characters: 9 becomes " 9" and 12 becomes "12".
    r.shirt[0] = shirt >= 10 ? static_cast<char>('0' + shirt / 10) : ' ';
    r.shirt[1] = static_cast<char>('0' + shirt % 10);
    r.dot_space[0] = '.';
    r.dot_space[1] = ' ';
    for (char& c : r.surname) c = ' ';
    // The closing zero is not copied, so the spaces laid down above fill the rest of the field.
    for (int i = 0; surnames[n][i] != 0; ++i) r.surname[i] = surnames[n][i];
    // Record 15 and all of group 2 get the mark; records 0 to 14 keep a space there.
    if (n >= 15) r.surname[13] = '$';
    return r;
}

// The empty braces zero the whole block first, so what is not set here starts as 0.
constexpr ParamBlock make() {
    ParamBlock b{};
    b.side1_team = 2;
    b.fixture_home = 2;
    b.area_3d = 0x31;
    b.side1_attr1 = 9;
    b.side2_attr1 = 9;
    b.fixture_control = 0x31;
    b.area_45 = 0x32;
    // The index is the offset in the block less the offset where the area begins: 0x4C - 0x4A is
    // 2.
    b.area_4a[0x4C - 0x4A] = 1;
    b.area_4a[0x50 - 0x4A] = 1;
    b.area_4a[0x52 - 0x4A] = 1;
    b.side1_attr2 = 384;
    b.side2_attr2 = 384;
    b.side1_attr3 = 480;
    b.side2_attr3 = 480;
    b.area_5e[0x62 - 0x5E] = 1;
    b.team_a = 30;
    b.team_b = 26;
    b.area_70[0x72 - 0x70] = 6;
    b.area_77[0x77 - 0x77] = 1;
    b.area_77[0x79 - 0x77] = 2;
    b.fixture2_marker = 2;
    b.fixture2_tally1 = TALLY_NOT_PLAYED;
    b.fixture2_tally2 = TALLY_NOT_PLAYED;
    b.area_8b[0x8B - 0x8B] = 24;
    b.area_8b[0x8D - 0x8B] = 24;
    for (int i = 0; i < 16; ++i) {
        b.roster_order1[i] = roster_order[i];
        b.roster_order2[i] = roster_order[i];
    }
    for (int n = 0; n < ROSTER_RECORDS; ++n) b.roster[n] = make_record(n);
    return b;
}

}  // namespace block_image
