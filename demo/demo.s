@ The velmora demo: two scrolling background layers blended together, a
@ rotating sprite, a square the D-pad moves, and one lamp per GBA key that
@ lights while the key is held. It needs nothing but the runtime.
        .arm
        .global _start
        .equ    IO,             0x04000000
        .equ    PALETTE,        0x05000000
        .equ    VRAM,           0x06000000
        .equ    OAM,            0x07000000
        .equ    STATE,          0x03000000      @ frame, player x, player y

_start:
        b       main
        .space  0xAE                            @ cartridge header
        .byte   0x96, 0x00                      @ fixed value, main unit code
        .space  0x0C

main:
        mov     r4, #IO
        mov     r0, #0x80                       @ forced blank while setting up
        strh    r0, [r4]

        @ Background tiles (4 bits per pixel): solid colours 1, 2, 3, then empty.
        mov     r0, #VRAM
        ldr     r1, =0x11111111
        bl      fill_tile
        ldr     r1, =0x22222222
        bl      fill_tile
        ldr     r1, =0x33333333
        bl      fill_tile
        mov     r1, #0
        bl      fill_tile

        @ BG0 map (block 8): a checkerboard. BG1 map (block 9): diagonal stripes.
        ldr     r0, =VRAM + 0x4000
        ldr     r5, =VRAM + 0x4800
        mov     r1, #0
1:      and     r2, r1, #31                     @ x
        mov     r3, r1, lsr #5                  @ y
        eor     r6, r2, r3
        and     r6, r6, #1
        strh    r6, [r0], #2
        add     r6, r2, r3
        tst     r6, #3
        moveq   r6, #2
        movne   r6, #3
        strh    r6, [r5], #2
        add     r1, r1, #1
        cmp     r1, #1024
        blt     1b

        @ Background colours: deep blue and teal squares, amber stripes.
        mov     r0, #PALETTE
        ldr     r1, =0x2843
        strh    r1, [r0, #2]
        ldr     r1, =0x4DA4
        strh    r1, [r0, #4]
        ldr     r1, =0x029F
        strh    r1, [r0, #6]

        @ Sprite tiles: tile 0 solid colour 1 (the lamps); tiles 1-4 a 16 x 16
        @ square, red top half (colour 3) and white bottom half (colour 2).
        ldr     r0, =VRAM + 0x10000
        ldr     r1, =0x11111111
        bl      fill_tile
        ldr     r1, =0x33333333
        bl      fill_tile
        bl      fill_tile
        ldr     r1, =0x22222222
        bl      fill_tile
        bl      fill_tile

        @ Sprite palettes: bank k colour 1 is the lamp colour of key k; bank 0
        @ also holds the square's white and red.
        ldr     r0, =PALETTE + 0x200
        adr     r1, lamp_colours
        mov     r2, #0
2:      mov     r3, r2, lsl #1
        ldrh    r3, [r1, r3]
        add     r5, r0, r2, lsl #5
        strh    r3, [r5, #2]
        add     r2, r2, #1
        cmp     r2, #10
        blt     2b
        ldr     r1, =0x7FFF
        strh    r1, [r0, #4]
        mov     r1, #0x1F
        strh    r1, [r0, #6]

        @ Every sprite hidden to begin with.
        mov     r0, #OAM
        mov     r1, #0x200
        mov     r2, #128
3:      strh    r1, [r0], #8
        subs    r2, r2, #1
        bne     3b

        @ The square starts in the middle.
        ldr     r0, =STATE
        mov     r1, #0
        str     r1, [r0]
        mov     r1, #112
        str     r1, [r0, #4]
        mov     r1, #72
        str     r1, [r0, #8]

        @ BG1 (stripes) over BG0 (squares), blended half and half.
        ldr     r0, =0x0801
        strh    r0, [r4, #0x08]                 @ BG0CNT: map block 8, priority 1
        ldr     r0, =0x0900
        strh    r0, [r4, #0x0A]                 @ BG1CNT: map block 9, priority 0
        ldr     r0, =0x0142
        strh    r0, [r4, #0x50]                 @ BLDCNT: BG1 over BG0, alpha
        ldr     r0, =0x0808
        strh    r0, [r4, #0x52]                 @ BLDALPHA: 8/16 each
        ldr     r0, =0x1340
        strh    r0, [r4]                        @ mode 0, BG0, BG1, OBJ, 1-D tiles

frame:
        @ Wait for the start of the next VBlank.
4:      ldrh    r0, [r4, #6]
        cmp     r0, #160
        bge     4b
5:      ldrh    r0, [r4, #6]
        cmp     r0, #160
        blt     5b

        ldr     r6, =STATE
        ldr     r7, [r6]
        add     r7, r7, #1
        str     r7, [r6]
        strh    r7, [r4, #0x10]                 @ BG0 scrolls right
        mov     r0, r7, lsr #1
        strh    r0, [r4, #0x16]                 @ BG1 scrolls down at half speed

        ldr     r0, =0x130
        ldrh    r8, [r4, r0]                    @ KEYINPUT, active low
        mvn     r8, r8                          @ r8: held keys

        @ D-pad moves the square, kept on screen.
        ldr     r0, [r6, #4]
        ldr     r1, [r6, #8]
        tst     r8, #0x10
        addne   r0, r0, #2
        tst     r8, #0x20
        subne   r0, r0, #2
        tst     r8, #0x40
        subne   r1, r1, #2
        tst     r8, #0x80
        addne   r1, r1, #2
        cmp     r0, #0
        movlt   r0, #0
        cmp     r0, #224
        movgt   r0, #224
        cmp     r1, #0
        movlt   r1, #0
        cmp     r1, #144
        movgt   r1, #144
        str     r0, [r6, #4]
        str     r1, [r6, #8]

        @ Sprite 1: the square.
        mov     r5, #OAM
        strh    r1, [r5, #8]                    @ attr0: y, square shape
        orr     r0, r0, #0x4000                 @ attr1: x, 16 x 16
        strh    r0, [r5, #10]
        mov     r0, #1
        strh    r0, [r5, #12]                   @ attr2: tile 1, bank 0

        @ Sprite 0: the same square turning, through affine group 0.
        mov     r0, #0x100
        orr     r0, r0, #40                     @ attr0: y 40, affine
        strh    r0, [r5]
        ldr     r0, =0x4000 + 32                @ attr1: x 32, 16 x 16, group 0
        strh    r0, [r5, #2]
        mov     r0, #1
        strh    r0, [r5, #4]
        mov     r0, r7, lsr #2
        and     r0, r0, #15                     @ angle in 16ths of a turn
        adr     r1, sines
        mov     r2, r0, lsl #1
        ldrsh   r2, [r1, r2]                    @ sin
        add     r3, r0, #4
        and     r3, r3, #15
        mov     r3, r3, lsl #1
        ldrsh   r3, [r1, r3]                    @ cos
        strh    r3, [r5, #0x06]                 @ PA = cos
        rsb     r0, r2, #0
        strh    r0, [r5, #0x0E]                 @ PB = -sin
        strh    r2, [r5, #0x16]                 @ PC = sin
        strh    r3, [r5, #0x1E]                 @ PD = cos

        @ Sprites 2-11: one lamp per key, lit while the key is held.
        mov     r2, #0
        add     r5, r5, #16
6:      mov     r0, #1
        tst     r8, r0, lsl r2
        moveq   r0, #0x200                      @ hidden
        movne   r0, #148                        @ y 148
        strh    r0, [r5]
        mov     r0, #20
        mov     r1, #22
        mla     r0, r1, r2, r0                  @ x = 20 + 22 k
        strh    r0, [r5, #2]
        mov     r0, r2, lsl #12                 @ tile 0, bank k
        strh    r0, [r5, #4]
        add     r5, r5, #8
        add     r2, r2, #1
        cmp     r2, #10
        blt     6b
        b       frame

@ Fills the 32-byte tile at r0 with the word r1; r0 moves past it.
fill_tile:
        mov     r2, #8
7:      str     r1, [r0], #4
        subs    r2, r2, #1
        bne     7b
        bx      lr

@ A, B, Select, Start, Right, Left, Up, Down, R, L.
lamp_colours:
        .hword  0x03E0, 0x001F, 0x7C1F, 0x7FE0, 0x7C00, 0x03FF, 0x7FFF, 0x5294, 0x021F, 0x4010

@ sin(k x 22.5 degrees) in 8.8 fixed point.
sines:
        .hword  0, 98, 181, 237, 256, 237, 181, 98
        .hword  0, -98, -181, -237, -256, -237, -181, -98

        .pool
