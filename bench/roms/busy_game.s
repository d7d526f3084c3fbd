@ A busy ROM that behaves like a game, for frame-rate measurement: every
@ frame it waits in VBlankIntrWait, scrolls two text layers, moves 64
@ sprites in a shadow OAM that a VBlank DMA copies, and keeps a timer
@ interrupt running, with some game-like arithmetic in between.
        .arm
        .global _start
        .equ    IO,             0x04000000
        .equ    SHADOW_OAM,     0x02000000
        .equ    FRAME,          0x03000000
        .equ    TICKS,          0x03000004

_start:
        b       main
        .space  0xAE                            @ cartridge header
        .byte   0x96, 0x00                      @ fixed value, main unit code
        .space  0x0C
main:
        ldr     r0, =irq_handler
        ldr     r1, =0x03007FFC
        str     r0, [r1]
        mov     r4, #IO

        @ Two text layers over tiles 0-15, maps at blocks 8 and 9.
        ldr     r0, =0x1340                     @ mode 0, BG0, BG1, OBJ, 1-D
        strh    r0, [r4]
        ldr     r0, =0x0800
        strh    r0, [r4, #8]
        ldr     r0, =0x0901
        strh    r0, [r4, #10]
        mov     r0, #0x06000000                 @ tiles: byte pattern per tile
        mov     r1, #0
1:      strb    r1, [r0, r1]
        add     r1, r1, #1
        cmp     r1, #512
        blt     1b
        ldr     r0, =0x06004000                 @ two 32 x 32 maps
        mov     r1, #0
2:      and     r2, r1, #15
        strh    r2, [r0], #2
        add     r1, r1, #1
        cmp     r1, #2048
        blt     2b
        mov     r0, #0x05000000                 @ palette
        mov     r1, #0
        mov     r2, #512
3:      strh    r1, [r0], #2
        add     r1, r1, #0x21
        subs    r2, r2, #1
        bne     3b
        mov     r0, #0x06000000                 @ OBJ tiles
        add     r0, r0, #0x10000
        mov     r1, #0x11
4:      strh    r1, [r0], #2
        tst     r0, #0x800
        beq     4b

        @ Interrupts: VBlank and timer 0 (about 4 kHz).
        mov     r0, #0x08
        strh    r0, [r4, #4]
        add     r5, r4, #0x100
        ldr     r0, =0xF000
        strh    r0, [r5]
        mov     r0, #0xC0
        strh    r0, [r5, #2]
        add     r5, r4, #0x200
        mov     r0, #0x09
        strh    r0, [r5]
        mov     r0, #1
        strh    r0, [r5, #8]

frame:
        swi     0x050000                        @ VBlankIntrWait
        ldr     r6, =FRAME
        ldr     r7, [r6]
        add     r7, r7, #1
        str     r7, [r6]
        strh    r7, [r4, #0x10]                 @ BG0 scrolls right
        mov     r0, r7, lsr #1
        strh    r0, [r4, #0x16]                 @ BG1 scrolls down slowly

        @ 64 sprites on a moving diagonal, with a little arithmetic each.
        ldr     r0, =SHADOW_OAM
        mov     r1, #0
5:      add     r2, r7, r1, lsl #2
        and     r2, r2, #0xFF                   @ y
        add     r3, r7, r1, lsl #3
        mov     r3, r3, lsl #23
        mov     r3, r3, lsr #23                 @ x
        mul     r8, r1, r7
        add     r8, r8, r2
        strh    r2, [r0], #2
        strh    r3, [r0], #2
        and     r8, r8, #0x1F
        strh    r8, [r0], #4
        add     r1, r1, #1
        cmp     r1, #64
        blt     5b

        @ Copy the shadow OAM at the next VBlank (DMA 3).
        ldr     r0, =SHADOW_OAM
        str     r0, [r4, #0xD4]
        mov     r0, #0x07000000
        str     r0, [r4, #0xD8]
        mov     r0, #256
        strh    r0, [r4, #0xDC]
        ldr     r0, =0x9400                     @ enable, VBlank, 32-bit
        strh    r0, [r4, #0xDE]
        b       frame

irq_handler:
        mov     r0, #IO
        add     r0, r0, #0x200
        ldr     r1, [r0]
        and     r1, r1, r1, lsr #16
        strh    r1, [r0, #2]
        ldr     r2, =0x03007FF8
        ldrh    r3, [r2]
        orr     r3, r3, r1
        strh    r3, [r2]
        ldr     r2, =TICKS
        ldr     r3, [r2]
        add     r3, r3, #1
        str     r3, [r2]
        bx      lr
        .ltorg
