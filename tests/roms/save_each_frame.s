@ Counts frames by polling VCOUNT and writes the count to SRAM and to
@ EWRAM at every VBlank, so the save is always newer than the last
@ periodic flush.
        .arm
        .global _start
_start:
        b       main
        .space  0xAE                            @ cartridge header
        .byte   0x96, 0x00                      @ fixed value, main unit code
        .space  0x0C
main:
        mov     r4, #0x04000000
        mov     r5, #0x0E000000
        mov     r6, #0x02000000
        mov     r7, #0
wait_vblank:
        ldrh    r0, [r4, #6]                    @ VCOUNT
        cmp     r0, #160
        bne     wait_vblank
        add     r7, r7, #1
        strb    r7, [r5]
        strb    r7, [r6]
wait_end:
        ldrh    r0, [r4, #6]
        cmp     r0, #160
        beq     wait_end
        b       wait_vblank
        .align  2
        .ascii  "SRAM_V113"                     @ the save chip the game declares
        .align  2
        .space  16                              @ the scan reads past the name
