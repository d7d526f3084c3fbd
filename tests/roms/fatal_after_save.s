@ Saves two bytes to SRAM and then runs an instruction no ARM7 has: the
@ run ends there, and the save must reach the disk first.
        .arm
        .global _start
_start:
        b       main
        .space  0xAE                            @ cartridge header
        .byte   0x96, 0x00                      @ fixed value, main unit code
        .space  0x0C
main:
        mov     r0, #0x0E000000
        mov     r1, #0x5A
        strb    r1, [r0]
        mov     r1, #0xA5
        strb    r1, [r0, #1]
        .word   0xE7F000F0                      @ permanently undefined
spin:
        b       spin
        .align  2
        .ascii  "SRAM_V113"                     @ the save chip the game declares
        .align  2
        .space  16                              @ the scan reads past the name
