@ Left and right routed apart, for the stereo tests: square 1 at 512 Hz
@ (frequency 1792), 50 % duty, volume 15, on the left only at master
@ volume 7 on both sides; Direct Sound FIFO A at 100 % on the right only,
@ fed by timer 0 at 16384 Hz and sound DMA 1 with a 2048 Hz square of
@ +-64 from ROM. Both play at once from the start.
        .arm
        .global _start
        .equ    IO,             0x04000000

_start:
        b       main
        .space  0xAE                            @ cartridge header
        .byte   0x96, 0x00                      @ fixed value, main unit code
        .space  0x0C
main:
        mov     r4, #IO
        mov     r0, #0x80
        strh    r0, [r4, #0x84]                 @ master enable
        ldr     r0, =0x1077
        strh    r0, [r4, #0x80]                 @ volume 7/7, square 1 on the left only
        ldr     r0, =0x0906
        strh    r0, [r4, #0x82]                 @ PSG 100 %, FIFO A 100 % right only, timer 0, emptied
        ldr     r0, =0xF080
        strh    r0, [r4, #0x62]                 @ duty 50 %, volume 15, no fading
        ldr     r0, =0x8700
        strh    r0, [r4, #0x64]                 @ frequency 1792, restart
        ldr     r0, =tone
        str     r0, [r4, #0xBC]
        ldr     r0, =IO + 0xA0
        str     r0, [r4, #0xC0]
        ldr     r0, =0xB640
        strh    r0, [r4, #0xC6]                 @ DMA 1: sound FIFO timing, repeat, 32-bit
        add     r1, r4, #0x100
        ldr     r0, =0xFC00                     @ 1024 cycles a sample
        strh    r0, [r1]
        mov     r0, #0x80
        strh    r0, [r1, #2]
1:      b       1b

        .pool
        .balign 4
tone:                                           @ 1 s of 2048 Hz at 16384 Hz
        .rept   2048
        .byte   64, 64, 64, 64, -64, -64, -64, -64
        .endr
