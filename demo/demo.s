@ The velmora demo: two scrolling background layers blended together, a
@ rotating sprite, a square the D-pad moves, one lamp per GBA key that
@ lights while the key is held, and music: a melody on square 1, a tick on
@ the noise channel and a drone streamed through Direct Sound FIFO A.
@ It needs nothing but the runtime.
        .arm
        .global _start
        .equ    IO,             0x04000000
        .equ    PALETTE,        0x05000000
        .equ    VRAM,           0x06000000
        .equ    OAM,            0x07000000
        .equ    STATE,          0x03000000      @ frame, player x, player y, drone and note timers, note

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

        @ Sound on: square 1 and noise at full PSG volume on both sides,
        @ FIFO A at half volume on both sides, clocked by timer 0.
        mov     r0, #0x80
        strh    r0, [r4, #0x84]                 @ SOUNDCNT_X: master enable
        .ifdef  FAST_SOUND                      @ (profiling variant)
        ldr     r0, =0x4200
        strh    r0, [r4, #0x88]                 @ SOUNDBIAS: 65,536 samples a second
        .endif
        ldr     r0, =0x9977
        strh    r0, [r4, #0x80]                 @ SOUNDCNT_L: volume 7/7, square 1 and noise
        mov     r0, #0
        strh    r0, [r4, #0x60]                 @ no sweep
        add     r1, r4, #0x100
        ldr     r0, =0xF844                     @ 1980 cycles a sample: 8473 Hz
        strh    r0, [r1]
        mov     r0, #0x80
        strh    r0, [r1, #2]                    @ timer 0 on
        ldr     r6, =STATE
        mov     r0, #1
        str     r0, [r6, #12]                   @ drone restarts at the first frame
        str     r0, [r6, #16]                   @ so does the melody
        mov     r0, #0
        str     r0, [r6, #20]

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
        bl      music
        b       frame

@ Once a frame. The drone's table holds exactly the samples of 60 frames,
@ so restarting its DMA every 60 frames keeps the wave seamless; a note
@ starts every 15 frames, with a noise tick on every other one.
music:
        ldr     r6, =STATE
        ldr     r0, [r6, #12]
        subs    r0, r0, #1
        bne     8f
        mov     r0, #0
        strh    r0, [r4, #0xC6]                 @ DMA1 off
        ldr     r0, =0x0B02
        strh    r0, [r4, #0x82]                 @ SOUNDCNT_H: PSG 100 %, FIFO A on timer 0, emptied
        ldr     r0, =drone
        str     r0, [r4, #0xBC]                 @ DMA1 source
        ldr     r0, =IO + 0xA0
        str     r0, [r4, #0xC0]                 @ DMA1 destination: FIFO A
        ldr     r0, =0xB640
        strh    r0, [r4, #0xC6]                 @ DMA1: sound FIFO timing, repeat, 32-bit, fixed destination
        mov     r0, #60
8:      str     r0, [r6, #12]

        ldr     r0, [r6, #16]
        subs    r0, r0, #1
        movne   r1, #0
        bne     9f
        ldr     r1, [r6, #20]                   @ note index
        adr     r2, melody
        mov     r3, r1, lsl #1
        ldrh    r2, [r2, r3]
        ldr     r0, =0xA280                     @ duty 50 %, volume 10, fading every 2/64 s
        strh    r0, [r4, #0x62]
        orr     r2, r2, #0x8000                 @ restart with the note's frequency
        strh    r2, [r4, #0x64]
        tst     r1, #1
        ldreq   r0, =0x7100                     @ noise: volume 7, fading every 1/64 s
        streqh  r0, [r4, #0x78]
        ldreq   r0, =0x8020                     @ divisor 8, shift 2, restart
        streqh  r0, [r4, #0x7C]
        add     r1, r1, #1
        and     r1, r1, #7
        str     r1, [r6, #20]
        mov     r0, #15
9:      str     r0, [r6, #16]
        bx      lr

@ C E G E F A G E: 2048 - 131072 / Hz.
melody:
        .hword  1797, 1849, 1881, 1849, 1860, 1899, 1881, 1849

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

@ The drone: a triangle wave of 64 samples (132 Hz), 133 waves for the 60
@ frames between restarts and 8 more the DMA may read ahead.
        .balign 4
drone:
        .rept   141
        .byte   -48, -45, -42, -39, -36, -33, -30, -27, -24, -21, -18, -15, -12, -9, -6, -3
        .byte   0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45
        .byte   48, 45, 42, 39, 36, 33, 30, 27, 24, 21, 18, 15, 12, 9, 6, 3
        .byte   0, -3, -6, -9, -12, -15, -18, -21, -24, -27, -30, -33, -36, -39, -42, -45
        .endr
