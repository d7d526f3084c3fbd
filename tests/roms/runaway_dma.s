@ A repeating HBlank DMA with the largest count: each transfer of 65536
@ words outlasts many lines and frames. The run must still end after the
@ frames it was given, with guest time going at the guest rate.
        .arm
        .global _start
_start:
        b       main
        .space  0xAE                            @ cartridge header
        .byte   0x96, 0x00                      @ fixed value, main unit code
        .space  0x0C
main:
        mov     r4, #0x04000000
        add     r4, r4, #0xD4                   @ DMA3 registers
        mov     r0, #0x02000000
        str     r0, [r4]                        @ source: EWRAM
        add     r0, r0, #0x20000
        str     r0, [r4, #4]                    @ destination: upper EWRAM
        ldr     r0, =0xA6000000                 @ count 0 (65536), HBlank, repeat, 32-bit
        str     r0, [r4, #8]
spin:
        b       spin
        .ltorg
