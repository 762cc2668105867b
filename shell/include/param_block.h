/*
 * ParamBlock: the 1029-byte record that the game shell and every module
 * share.  The shell stores its far address in interrupt vector 64h
 * (offset word at 0000:0190, segment word at 0000:0192); a module reads
 * the vector, then reads and writes the block in place, and leaves the
 * vector as it found it.  Results go back only through the block.
 *
 * Freestanding C (C89 on) and C++, no dependency beyond <stddef.h> and
 * <stdint.h>.  A compiler without <stdint.h> (older DOS compilers): define
 * PARAM_BLOCK_NO_STDINT and typedef uint8_t and uint16_t (unsigned 8 and
 * 16 bits) before including this file.
 *
 * Words are 16-bit little-endian and several sit at odd offsets, so the
 * record is packed: by attribute under GCC, by #pragma pack(1) elsewhere
 * (that pragma resets packing to the default at the end of the file).
 * Flags are words: 0 off, anything else on.
 */
#ifndef PARAM_BLOCK_H
#define PARAM_BLOCK_H

#include <stddef.h>
#ifndef PARAM_BLOCK_NO_STDINT
#include <stdint.h>
#endif

#define PARAM_BLOCK_VECTOR      0x64
#define PARAM_BLOCK_VECTOR_OFF  0x0190   /* offset word of the far address */
#define PARAM_BLOCK_VECTOR_SEG  0x0192   /* segment word of the far address */
#define PARAM_BLOCK_SIZE        1029
#define ROSTER_RECORDS          32
#define TALLY_NOT_PLAYED        99       /* in a fixture's first tally byte */

#ifdef __GNUC__
#define PB_PACKED __attribute__((packed))
#else
#define PB_PACKED
#pragma pack(1)
#endif

/* One line of the roster: "NN. SURNAME" padded with spaces. */
typedef struct PB_PACKED RosterRecord {
    uint8_t lead1;
    uint8_t lead2;
    char    shirt[2];        /* right-aligned ASCII digits */
    char    dot_space[2];    /* ". " */
    char    surname[14];     /* capitals, space-padded; some end in '$' */
} RosterRecord;

typedef struct PB_PACKED ParamBlock {
    uint8_t  area_00[20];
    uint16_t direct_results;     /* +0x14 non-zero: "res.dat", else "cu.dat" */
    uint8_t  area_16[18];
    uint16_t teams_meet;         /* +0x28 */
    uint8_t  area_2a[6];
    uint16_t two_fixtures;       /* +0x30 */
    uint8_t  area_32[3];
    uint16_t side1_team;         /* +0x35 */
    uint16_t side2_team;         /* +0x37 */
    uint16_t fixture_home;       /* +0x39 */
    uint16_t fixture_away;       /* +0x3B */
    uint8_t  area_3d;
    uint16_t side1_attr1;        /* +0x3E */
    uint16_t side2_attr1;        /* +0x40 */
    uint16_t menu_choice;        /* +0x42 1 quit, 2 "qf.dat" */
    uint8_t  fixture_control;    /* +0x44 */
    uint8_t  area_45;
    uint16_t second_half;        /* +0x46 */
    uint16_t replay;             /* +0x48 */
    uint8_t  area_4a[12];
    uint16_t side1_attr2;        /* +0x56 */
    uint16_t side2_attr2;        /* +0x58 */
    uint16_t side1_attr3;        /* +0x5A */
    uint16_t side2_attr3;        /* +0x5C */
    uint8_t  area_5e[6];
    uint16_t team_a;             /* +0x64 */
    uint16_t team_b;             /* +0x66 */
    uint16_t must_decide;        /* +0x68 */
    uint16_t module_result;      /* +0x6A */
    uint16_t opponent_a;         /* +0x6C */
    uint16_t opponent_b;         /* +0x6E */
    uint8_t  area_70[5];
    uint8_t  fixture2_control;   /* +0x75 */
    uint8_t  fixture_number;     /* +0x76 */
    uint8_t  area_77[8];
    uint16_t calibrate_request;  /* +0x7F */
    uint8_t  fixture2_marker;    /* +0x81 */
    uint8_t  fixture1_tally1;    /* +0x82 99: fixture 1 not played */
    uint8_t  fixture1_tally2;    /* +0x83 */
    uint8_t  fixture2_tally1;    /* +0x84 99: no fixture 2 */
    uint8_t  fixture2_tally2;    /* +0x85 */
    uint8_t  prematch_mode;      /* +0x86 0 menu run, 1 pre-match run */
    uint16_t decider;            /* +0x87 */
    uint16_t skip_intro;         /* +0x89 */
    uint8_t  area_8b[4];
    uint8_t  roster_order1[16];  /* +0x8F */
    uint8_t  roster_order2[16];  /* +0x9F */
    uint8_t  area_af[194];
    RosterRecord roster[ROSTER_RECORDS]; /* +0x171 */
    uint8_t  area_3f1[20];
} ParamBlock;

#ifndef __GNUC__
#pragma pack()
#endif
#undef PB_PACKED

/* The layout checks, wherever the language has static assertions. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define PB_STATIC_ASSERT(c, why) static_assert(c, why)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define PB_STATIC_ASSERT(c, why) _Static_assert(c, why)
#endif

#ifdef PB_STATIC_ASSERT
#define PB_AT(field, off) PB_STATIC_ASSERT(offsetof(ParamBlock, field) == (off), #field)

PB_STATIC_ASSERT(sizeof(RosterRecord) == 20, "RosterRecord");
PB_STATIC_ASSERT(sizeof(ParamBlock) == PARAM_BLOCK_SIZE, "ParamBlock size");
PB_AT(direct_results, 0x14);
PB_AT(teams_meet, 0x28);
PB_AT(two_fixtures, 0x30);
PB_AT(side1_team, 0x35);
PB_AT(side2_team, 0x37);
PB_AT(fixture_home, 0x39);
PB_AT(fixture_away, 0x3B);
PB_AT(area_3d, 0x3D);
PB_AT(side1_attr1, 0x3E);
PB_AT(side2_attr1, 0x40);
PB_AT(menu_choice, 0x42);
PB_AT(fixture_control, 0x44);
PB_AT(area_45, 0x45);
PB_AT(second_half, 0x46);
PB_AT(replay, 0x48);
PB_AT(area_4a, 0x4A);
PB_AT(side1_attr2, 0x56);
PB_AT(side2_attr2, 0x58);
PB_AT(side1_attr3, 0x5A);
PB_AT(side2_attr3, 0x5C);
PB_AT(area_5e, 0x5E);
PB_AT(team_a, 0x64);
PB_AT(team_b, 0x66);
PB_AT(must_decide, 0x68);
PB_AT(module_result, 0x6A);
PB_AT(opponent_a, 0x6C);
PB_AT(opponent_b, 0x6E);
PB_AT(area_70, 0x70);
PB_AT(fixture2_control, 0x75);
PB_AT(fixture_number, 0x76);
PB_AT(area_77, 0x77);
PB_AT(calibrate_request, 0x7F);
PB_AT(fixture2_marker, 0x81);
PB_AT(fixture1_tally1, 0x82);
PB_AT(fixture1_tally2, 0x83);
PB_AT(fixture2_tally1, 0x84);
PB_AT(fixture2_tally2, 0x85);
PB_AT(prematch_mode, 0x86);
PB_AT(decider, 0x87);
PB_AT(skip_intro, 0x89);
PB_AT(area_8b, 0x8B);
PB_AT(roster_order1, 0x8F);
PB_AT(roster_order2, 0x9F);
PB_AT(area_af, 0xAF);
PB_AT(roster, 0x171);
PB_AT(area_3f1, 0x3F1);

#undef PB_AT
#undef PB_STATIC_ASSERT
#endif

#endif
