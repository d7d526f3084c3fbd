@ Two known tones, for the sound tests:
@   1. square 1 at 512 Hz (frequency 1792), 50 % duty, volume 15, PSG at
@      100 % on both sides; then 0x03000000 = 1 and a wait until the test
@      writes 0x03000004;
@   2. Direct Sound FIFO A at 100 % on both sides: timer 0 at 16384 Hz and
@      sound DMA 1 feed a 2048 Hz square of +-64 from ROM; 0x03000000 = 2.
        .arm
        .global _start
        .equ    IO,             0x04000000
        .equ    FLAGS,          0x03000000

_start:
        b       main
        .space  0xBC
main:
        mov     r4, #IO
        ldr     r5, =FLAGS
        mov     r0, #0
        str     r0, [r5, #4]

        mov     r0, #0x80
        strh    r0, [r4, #0x84]                 @ master enable
        ldr     r0, =0x1177
        strh    r0, [r4, #0x80]                 @ volume 7/7, square 1 both sides
        mov     r0, #2
        strh    r0, [r4, #0x82]                 @ PSG 100 %
        ldr     r0, =0xF080
        strh    r0, [r4, #0x62]                 @ duty 50 %, volume 15, no fading
        ldr     r0, =0x8700
        strh    r0, [r4, #0x64]                 @ frequency 1792, restart
        mov     r0, #1
        str     r0, [r5]
1:      ldr     r0, [r5, #4]
        cmp     r0, #0
        beq     1b

        ldr     r0, =0x0077
        strh    r0, [r4, #0x80]                 @ square 1 off both sides
        ldr     r0, =0x0B06
        strh    r0, [r4, #0x82]                 @ PSG 100 %, FIFO A 100 % both sides, timer 0, emptied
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
        mov     r0, #2
        str     r0, [r5]
2:      b       2b

        .pool
        .balign 4
tone:                                           @ 0.25 s of 2048 Hz at 16384 Hz
        .rept   512
        .byte   64, 64, 64, 64, -64, -64, -64, -64
        .endr
