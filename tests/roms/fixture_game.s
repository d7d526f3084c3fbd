@ The fixture game: a small battlefield laid out the way the game layer
@ expects the supported game's state, so the layer can be run and checked
@ without that game.
@
@ - A world of 16 x 12 metatiles (64 x 48 tiles, 512 x 384 pixels) on BG1
@   (8-bit tiles, priority 2), BG2 (4-bit tiles stored Huffman-coded in ROM
@   and raw for VRAM, priority 1) and BG3 (8-bit tiles, priority 3), each
@   drawn whole into a 512 x 512 screen at start-up from the metatile map,
@   definitions and tilesets that the game's variables point at.
@ - The camera follows the D-pad (2 pixels a frame) and drives the BG
@   scroll; BG0 is a HUD bar fixed at the top of the screen.
@ - An actor list in EWRAM: the cursor and three units (kinds 5, 6, 5),
@   drawn as 16 x 16 sprites; unit 1 walks right while A is held; each
@   frame every unit is passed to the guest draw routine at 0x08002240.
@ - SELECT toggles a menu scene (2 over 1), START a combat scene (8), L
@   cuts to an all-black palette for 30 frames.
@ - The combat scene is a small fight (see fixture_combat_frame): units 1
@   and 2 play animation scripts through the game's code sites (the waits
@   at 0x08007A3C and 0x08007D6C, the cel at 0x08002764, the combatant
@   slots at 0x08008238 and 0x08008360, the blows' outcome at 0x08008CD8)
@   with a tone on sound channel 2; unit 1 misses unit 2 and hits it for 7
@   HP, unit 2 misses unit 1 and rolls a blow on unit 3 that is no miss.
@   It ends by itself after about 190 frames and the battlefield returns
@   with the camera at the top of its range; START leaves it earlier.
@ - What the HD panels read: the commander (unit 2), the player's current
@   unit (unit 1), character records, roster lists, equipment slots, the
@   map's terrain, Huffman-coded unit names and portraits, some of them in
@   ROM tables at the supported game's addresses up to 0x08A0C240 (so the
@   ROM is about 10 MB, mostly zeros). R steps to the next panel situation
@   and B back to the previous one (see `situations` below):
@     0 the current unit and the unit the cursor has selected
@     1 the cursor over a unit (nothing selected)
@     2 the cursor over an empty tile (a terrain card: mud)
@     3 an engagement between units 1 and 2
@     4 no commander, the good side; 5 no commander, the evil side
@     6 free move; 7 rally; 8 disorder; 9 onslaught
@     10 a command menu (kind 0); 11 an ability menu (kind 2, item heights)
@     12 a prompt (kind 3: the current item only); 13 kind 4
@     14 HD portraits on screen (see "HD portraits" at the end)
@     15 the pointer on the battlefield (the game's own cursor, stepping a
@        32-pixel cell per press, selecting and sending units: see
@        fixture_pointer_frame); 16, 17 menus driven by the pointer
@        (in 15-17 the D-pad, A and B are the game's own: B does not step
@        back, R steps on)
@        16: the battle menu opening over the battlefield, 17: scene 5's
@        ring of four (see the window at 0x08018000 for their keys)
@     18 flickering markers: two effect actors whose markers the game
@        shows only on alternate frames, one a plain 16 x 16 ring, one
@        affine (turned, double size); see the markers window
@     19 the native fast paths at work: the path search, the tile
@        decoder and both AI lookups called every frame, their registers
@        kept in EWRAM; see the fast-path window at 0x08006000
@ - The opening: Select held and Start pressed on the battlefield (or in
@   its menu) go to the title (scene 3); there Start goes on to scene 13,
@   where A goes on to scene 4, where Start returns to the battlefield.
@   A key sets next_scene at once and the scene follows 8 frames later,
@   as the game's fades do; the opening shows a plain backdrop. Space
@   offers the intro skip there (see "The opening" below).
@ - Portrait resources for every character the game layer names (kinds 5
@   and 6), raw and run-length coded, and situation 14 drawing five of
@   them on BG0: at full and half brightness, 40 and 32 pixels, one partly
@   off the right edge (see "HD portraits" at the end).
        .arm
        .global _start
        .equ    IO,             0x04000000
        .equ    PALETTE,        0x05000000
        .equ    VRAM,           0x06000000
        .equ    OAM,            0x07000000

        @ The game's variables (addresses the game layer reads).
        .equ    SCENE,          0x03004840
        .equ    UNDERLYING,     0x03004860
        .equ    NEXT_SCENE,     0x03004880
        .equ    SCENE_DATA_PTR, 0x03004898
        .equ    ACTOR_HEAD,     0x03002E40
        .equ    PLAYER,         0x03003536
        .equ    CAMERA_X,       0x03001BB0
        .equ    CAMERA_Y,       0x03001BB4
        .equ    CURSOR_PTR,     0x03003A90
        .equ    AI_PTR,         0x03007434
        .equ    SELECTION,      0x03004848
        .equ    SUBSTATE,       0x03004850
        .equ    MAP_RECORD_PTR, 0x03004818
        .equ    NAME_BITS,      0x03001938      @ bit address of the name texts
        .equ    NAME_TABLE,     0x0300193C      @ + 1400 (+ 128 for kind 5) + 4 * character
        .equ    NAME_TREE,      0x03001940
        .equ    TILESET8_PTR,   0x03001BA0      @ + 4 * tileset: 8-bit tile pixels - 4
        .equ    HUFF_STARTS,    0x03006D78      @ + 16 * tileset: start-bit table
        .equ    HUFF_TABLE,     0x03006D7C      @ + 16 * tileset: code table
        .equ    MAP_W_MT,       0x03006D50
        .equ    MAP_H_MT,       0x0300701C
        .equ    WORLD_W_TILES,  0x0300700C
        .equ    WORLD_H_TILES,  0x03007004
        .equ    LAYER_TILESET,  0x03007010      @ + 2 * layer
        .equ    LAYER_MAP,      0x03007060      @ + 4 * layer
        .equ    LAYER_DEFS,     0x03007070      @ + 4 * layer
        .equ    LAYER_ON,       0x03007080      @ + layer
        .equ    LAYER_ATTR,     0x03007090      @ + 4 * layer

        @ Records in EWRAM.
        .equ    ACTORS,         0x02000000      @ 4 actors of 0x140 bytes
        .equ    SCENE_DATA,     0x02010000
        .equ    AI_RECORD,      0x02011000
        .equ    MAP_RECORD,     0x02012000      @ tile size 16, 32 columns, 22 rows
        .equ    MAP_COLUMNS,    0x02012100      @ 32 column record addresses
        .equ    MAP_CELLS,      0x02012200      @ 32 column records of 32 * 22 bytes
        .equ    SLOTS_SIDE0,    0x02018000      @ 40-byte equipment slot records
        .equ    SLOTS_SIDE1,    0x02018200
        .equ    UNIT1,          ACTORS + 0x140  @ kind 5, character 2: the current unit
        .equ    UNIT2,          ACTORS + 0x280  @ kind 6, character 1: the commander
        .equ    UNIT3,          ACTORS + 0x3C0  @ kind 5, character 0, out of health
        .equ    SITUATIONS,     20
        .equ    POINTER_FIRST,  15              @ situations 15-17 own the D-pad, A and B
        .equ    POINTER_LAST,   17

        @ The fixture's own state.
        .equ    STATE,          0x03000000      @ +0 previous keys, +4 black frames left, +8 frame,
                                                @ +12 panel situation, +16 fade frames left
        .equ    MAP_MT_W,       16
        .equ    MAP_MT_H,       12
        @ The camera's range as the game keeps it: x from 0 to world width - 241,
        @ y from 32 to world height - 225. Beyond it the game's picture shows
        @ the world's border band (the first metatile row, the last two and
        @ the last pixel column), which the view paints over.
        .equ    CAMERA_MIN_Y,   32
        .equ    CAMERA_MAX_X,   512 - 241
        .equ    CAMERA_MAX_Y,   384 - 225

_start:
        b       main
        .space  0xAE                            @ cartridge header
        .byte   0x96, 0x00                      @ fixed value, main unit code
        .space  0x0C

main:
        mov     r4, #IO
        mov     r0, #0x80                       @ forced blank while setting up
        strh    r0, [r4]
        bl      set_variables
        bl      load_palette
        bl      load_tiles
        mov     r5, #1                          @ BG1..BG3 screens from the metatile maps
3:      mov     r0, r5
        bl      draw_layer
        add     r5, r5, #1
        cmp     r5, #4
        blt     3b
        bl      draw_hud

        ldr     r0, =0xD082                     @ BG1: priority 2, 8-bit, screen 16, 512 x 512
        strh    r0, [r4, #0x0A]
        ldr     r0, =0xD405                     @ BG2: priority 1, 4-bit tiles at 0x4000, screen 20
        strh    r0, [r4, #0x0C]
        ldr     r0, =0xD883                     @ BG3: priority 3, 8-bit, screen 24
        strh    r0, [r4, #0x0E]
        ldr     r0, =0x1C04                     @ BG0 (HUD): priority 0, 4-bit tiles at 0x4000, screen 28
        strh    r0, [r4, #0x08]
        bl      update_scroll
        ldr     r0, =0x1F40                     @ mode 0, BG0-3 and OBJ on, 1D OBJ tiles
        strh    r0, [r4]

frame_loop:
        bl      wait_vblank
        bl      read_keys                       @ r0: keys pressed now, r1: newly pressed
        mov     r6, r0
        mov     r7, r1
        bl      handle_opening                  @ takes the keys while the opening runs
        bl      handle_scene_keys
        bl      handle_situation_keys
        bl      move_camera
        bl      walk_unit
        bl      fixture_pointer_frame
        bl      fixture_camera_frame
        bl      fixture_fast_paths_frame
        bl      fixture_combat_frame
        bl      fixture_markers_frame
        bl      fixture_menus_frame
        bl      update_scroll
        bl      update_black_cut
        bl      draw_sprites
        bl      call_draw_routine
        ldr     r0, =STATE
        ldr     r1, [r0, #8]
        add     r1, r1, #1
        str     r1, [r0, #8]
        b       frame_loop

@ Waits for the start of the next VBlank.
wait_vblank:
1:      ldrh    r0, [r4, #6]
        cmp     r0, #160
        beq     1b
2:      ldrh    r0, [r4, #6]
        cmp     r0, #160
        bne     2b
        bx      lr

@ r0 = keys held (active high), r1 = keys pressed since last frame.
read_keys:
        add     r0, r4, #0x130
        ldrh    r0, [r0]
        ldr     r2, =0x3FF
        eor     r0, r0, r2
        ldr     r3, =STATE
        ldr     r1, [r3]
        str     r0, [r3]
        bic     r1, r0, r1
        bx      lr

@ The opening (scenes 3, 13 and 4 in turn). Select held and Start pressed
@ on the battlefield or its menu enter it at once; in it Start (A in scene
@ 13) asks for the next scene, which follows when 8 fade frames have run
@ out, and back on the battlefield its layers return. While the opening
@ runs (or a change is under way) the newly pressed keys are taken.
handle_opening:
        ldr     r0, =SCENE
        ldr     r1, [r0]
        ldr     r2, [r0, #NEXT_SCENE - SCENE]
        ldr     r3, =STATE
        cmp     r1, r2
        beq     2f
        ldr     r12, [r3, #16]                  @ a change is under way
        subs    r12, r12, #1
        str     r12, [r3, #16]
        bgt     9f
        str     r2, [r0]                        @ the faded-to scene
        cmp     r2, #1
        bne     9f
        ldr     r12, =0x1F40                    @ the battlefield's layers
        strh    r12, [r4]
        b       9f
2:      cmp     r1, #1
        cmpne   r1, #2
        bne     3f
        tst     r6, #0x004                      @ Select held
        bxeq    lr
        tst     r7, #0x008                      @ and Start pressed
        bxeq    lr
        mov     r2, #3                          @ the title, at once
        str     r2, [r0]
        str     r2, [r0, #NEXT_SCENE - SCENE]
        str     r2, [r0, #UNDERLYING - SCENE]
        mov     r12, #0                         @ a plain backdrop
        strh    r12, [r4]
        b       9f
3:      cmp     r1, #3
        cmpne   r1, #4
        cmpne   r1, #13
        bxne    lr                              @ not the opening
        cmp     r1, #13
        moveq   r12, #0x001                     @ A in scene 13
        movne   r12, #0x008                     @ Start in the others
        tst     r7, r12
        beq     9f
        cmp     r1, #3
        moveq   r2, #13
        cmp     r1, #13
        moveq   r2, #4
        cmp     r1, #4
        moveq   r2, #1
        str     r2, [r0, #NEXT_SCENE - SCENE]
        cmp     r2, #1
        streq   r2, [r0, #UNDERLYING - SCENE]
        mov     r12, #8
        str     r12, [r3, #16]
9:      mov     r7, #0
        bx      lr

@ SELECT toggles the menu over the battlefield, START combat, L a cut to
@ black.
handle_scene_keys:
        ldr     r0, =SCENE
        ldr     r1, [r0]
        tst     r7, #0x004                      @ SELECT
        beq     1f
        cmp     r1, #2
        moveq   r2, #1
        movne   r2, #2
        cmp     r1, #8
        moveq   r2, r1                          @ no menu during combat
        str     r2, [r0]
        str     r2, [r0, #NEXT_SCENE - SCENE]
        mov     r3, #1
        str     r3, [r0, #UNDERLYING - SCENE]
        mov     r1, r2
1:      tst     r7, #0x008                      @ START
        beq     2f
        cmp     r1, #8
        moveq   r2, #1
        movne   r2, #8
        str     r2, [r0]
        str     r2, [r0, #NEXT_SCENE - SCENE]
        ldr     r3, =0x1F40                     @ the battlefield's layers
        cmp     r2, #8
        ldreq   r3, =0x1940                     @ combat: BG0, BG3 and OBJ
        strh    r3, [r4]
2:      tst     r7, #0x200                      @ L
        bxeq    lr
        ldr     r0, =STATE
        mov     r1, #30
        str     r1, [r0, #4]
        bx      lr

@ The D-pad moves the camera 2 pixels a frame inside the game's camera
@ range (not in combat or a menu).
move_camera:
        ldr     r0, =SCENE
        ldr     r0, [r0]
        cmp     r0, #1
        bxne    lr
        ldr     r0, =STATE
        ldr     r0, [r0, #12]
        sub     r0, r0, #POINTER_FIRST
        cmp     r0, #POINTER_LAST - POINTER_FIRST + 1
        bxlo    lr                              @ there the D-pad moves the cursor
        ldr     r0, =CAMERA_X
        ldr     r1, [r0]
        ldr     r2, [r0, #4]
        tst     r6, #0x010                      @ right
        addne   r1, r1, #2
        tst     r6, #0x020                      @ left
        subne   r1, r1, #2
        tst     r6, #0x040                      @ up
        subne   r2, r2, #2
        tst     r6, #0x080                      @ down
        addne   r2, r2, #2
        cmp     r1, #0
        movlt   r1, #0
        ldr     r3, =CAMERA_MAX_X
        cmp     r1, r3
        movgt   r1, r3
        cmp     r2, #CAMERA_MIN_Y
        movlt   r2, #CAMERA_MIN_Y
        cmp     r2, #CAMERA_MAX_Y
        movgt   r2, #CAMERA_MAX_Y
        str     r1, [r0]
        str     r2, [r0, #4]
        bx      lr

@ Unit 1 walks right while A is held, wrapping at the world's edge.
walk_unit:
        tst     r6, #0x001
        bxeq    lr
        ldr     r0, =STATE
        ldr     r0, [r0, #12]
        sub     r0, r0, #POINTER_FIRST
        cmp     r0, #POINTER_LAST - POINTER_FIRST + 1
        bxlo    lr                              @ there A is the game's confirm key
        ldr     r0, =ACTORS + 0x140
        ldr     r1, [r0, #32]
        add     r1, r1, #0x10000
        cmp     r1, #0x01E00000                 @ 480 pixels
        movge   r1, #0x00200000
        str     r1, [r0, #32]
        str     r1, [r0, #24]
        bx      lr

@ BG1..BG3 scroll with the camera.
update_scroll:
        ldr     r0, =CAMERA_X
        ldr     r1, [r0]
        ldr     r2, [r0, #4]
        strh    r1, [r4, #0x14]
        strh    r2, [r4, #0x16]
        strh    r1, [r4, #0x18]
        strh    r2, [r4, #0x1A]
        strh    r1, [r4, #0x1C]
        strh    r2, [r4, #0x1E]
        bx      lr

@ While frames of the cut remain the palette is black; the frame after
@ the last one restores it.
update_black_cut:
        ldr     r0, =STATE
        ldr     r1, [r0, #4]
        cmp     r1, #0
        bxeq    lr
        subs    r1, r1, #1
        str     r1, [r0, #4]
        beq     load_palette
        mov     r0, #PALETTE
        mov     r2, #0
        mov     r3, #0x400
1:      subs    r3, r3, #4
        str     r2, [r0, r3]
        bne     1b
        bx      lr

@ OAM: the cursor and the units as 16 x 16 sprites at their positions on
@ screen; the rest hidden.
draw_sprites:
        push    {r4-r8, lr}
        ldr     r0, =CAMERA_X
        ldr     r5, [r0]
        ldr     r6, [r0, #4]
        mov     r7, #OAM
        ldr     r8, =ACTORS
        mov     r4, #0
1:      ldr     r0, [r8, #32]                   @ world x, 16.16
        ldr     r1, [r8, #36]
        mov     r0, r0, asr #16
        mov     r1, r1, asr #16
        sub     r0, r0, r5
        sub     r1, r1, r6
        @ Off screen (by more than the sprite): hidden.
        mov     r2, #0x200                      @ attribute 0: hidden
        cmn     r0, #16
        ble     2f
        cmp     r0, #240
        bge     2f
        cmn     r1, #16
        ble     2f
        cmp     r1, #160
        bge     2f
        and     r2, r1, #0xFF                   @ y, square shape, 4-bit
2:      strh    r2, [r7]
        ldr     r3, =0x1FF
        and     r0, r0, r3
        orr     r0, r0, #0x4000                 @ 16 x 16
        strh    r0, [r7, #2]
        ldrb    r0, [r8, #8]                    @ kind picks the tiles: 0 cursor, 5 and 6 units
        mov     r1, #8
        cmp     r0, #5
        moveq   r1, #0
        cmp     r0, #6
        moveq   r1, #4
        orr     r1, r1, #0x400                  @ priority 1
        strh    r1, [r7, #4]
        add     r7, r7, #8
        add     r8, r8, #0x140
        add     r4, r4, #1
        cmp     r4, #4
        blt     1b
        mov     r2, #0x200
        add     r3, r7, #0x400 - 4 * 8          @ the end of OAM
3:      strh    r2, [r7], #8
        cmp     r7, r3
        blt     3b
        pop     {r4-r8, lr}
        bx      lr

@ Every unit of the actor list goes through the guest draw routine.
call_draw_routine:
        push    {r4, r5, lr}
        ldr     r4, =ACTOR_HEAD
        ldr     r4, [r4]
1:      cmp     r4, #0
        beq     2f
        ldrb    r0, [r4, #8]
        cmp     r0, #5
        cmpne   r0, #6
        bne     3f
        mov     r0, r4
        ldr     r5, =draw_actor + 1
        mov     lr, pc
        bx      r5
3:      ldr     r4, [r4]
        b       1b
2:      pop     {r4, r5, lr}
        bx      lr

@ The variables and records the game layer reads.
set_variables:
        ldr     r0, =SCENE
        mov     r1, #1
        str     r1, [r0]
        str     r1, [r0, #NEXT_SCENE - SCENE]
        str     r1, [r0, #UNDERLYING - SCENE]
        ldr     r1, =SCENE_DATA
        str     r1, [r0, #SCENE_DATA_PTR - SCENE]
        mov     r2, #5                          @ set-up phase of player 0: the ordinary turn
        strb    r2, [r1, #375]
        ldr     r0, =PLAYER
        mov     r1, #0
        strb    r1, [r0]
        ldr     r0, =CAMERA_X
        mov     r1, #96
        str     r1, [r0]
        mov     r1, #64
        str     r1, [r0, #4]
        ldr     r0, =AI_PTR
        ldr     r1, =AI_RECORD
        str     r1, [r0]
        ldr     r0, =CURSOR_PTR
        ldr     r1, =ACTORS
        str     r1, [r0]
        ldr     r0, =ACTOR_HEAD
        str     r1, [r0]

        @ Actors from the table: kind, flags, x and y in world pixels.
        ldr     r2, =actor_table
        ldr     r3, =ACTORS
        mov     r12, #0
1:      ldr     r0, [r2], #4
        strb    r0, [r3, #8]
        ldr     r0, [r2], #4
        str     r0, [r3, #12]
        ldr     r0, [r2], #4
        mov     r0, r0, lsl #16
        str     r0, [r3, #24]
        str     r0, [r3, #32]
        ldr     r0, [r2], #4
        mov     r0, r0, lsl #16
        str     r0, [r3, #28]
        str     r0, [r3, #36]
        ldr     r0, [r2], #4                    @ the animation frame and the sprite graphics
        str     r0, [r3, #48]
        ldr     r0, [r2], #4
        str     r0, [r3, #52]
        ldr     r0, =0x08000201                 @ an update routine
        str     r0, [r3, #280]
        add     r12, r12, #1
        cmp     r12, #4
        addlt   r0, r3, #0x140                  @ the link to the next actor
        movge   r0, #0
        str     r0, [r3]
        add     r3, r3, #0x140
        blt     1b
        ldr     r1, =ACTORS + 0x140             @ the cursor points at unit 1
        ldr     r0, =ACTORS
        str     r1, [r0, #96]
        mov     r1, #30                         @ the cursor's command: handed back
        strb    r1, [r0, #77]
        push    {lr}
        bl      build_map_cells
        ldr     r0, =base_pokes
        bl      apply_pokes
        pop     {lr}

        @ World and layers.
        ldr     r0, =MAP_W_MT
        mov     r1, #MAP_MT_W
        strh    r1, [r0]
        ldr     r0, =MAP_H_MT
        mov     r1, #MAP_MT_H
        strh    r1, [r0]
        ldr     r0, =WORLD_W_TILES
        mov     r1, #MAP_MT_W * 4
        strh    r1, [r0]
        ldr     r0, =WORLD_H_TILES
        mov     r1, #MAP_MT_H * 4
        strh    r1, [r0]
        ldr     r0, =TILESET8_PTR
        ldr     r1, =tiles8 - 4
        str     r1, [r0]
        ldr     r0, =HUFF_STARTS + 16
        ldr     r1, =huffman_starts
        str     r1, [r0]
        ldr     r1, =huffman_table
        str     r1, [r0, #HUFF_TABLE - HUFF_STARTS]
        ldr     r2, =layer_table
        mov     r3, #1
2:      ldr     r0, =LAYER_ON
        mov     r1, #1
        strb    r1, [r0, r3]
        ldr     r0, =LAYER_TILESET
        ldr     r1, [r2], #4
        add     r12, r0, r3, lsl #1
        strh    r1, [r12]
        ldr     r0, =LAYER_MAP
        ldr     r1, [r2], #4
        str     r1, [r0, r3, lsl #2]
        ldr     r0, =LAYER_DEFS
        ldr     r1, [r2], #4
        str     r1, [r0, r3, lsl #2]
        ldr     r0, =LAYER_ATTR
        ldr     r1, [r2], #4
        str     r1, [r0, r3, lsl #2]
        add     r3, r3, #1
        cmp     r3, #4
        blt     2b
        bx      lr

@ R and B step through the panel situations: the base values first, then
@ the situation's own. In situations 15-17 B is the game's own back key,
@ so only R steps on from them.
handle_situation_keys:
        ldr     r0, =STATE
        ldr     r1, [r0, #12]
        sub     r1, r1, #POINTER_FIRST
        cmp     r1, #POINTER_LAST - POINTER_FIRST + 1
        mov     r12, #0x100                     @ R
        orrhs   r12, r12, #0x002                @ B
        and     r12, r12, r7
        cmp     r12, #0
        bxeq    lr
        push    {lr}
        ldr     r1, [r0, #12]
        tst     r12, #0x100
        addne   r1, r1, #1
        tst     r12, #0x002
        subne   r1, r1, #1
        cmp     r1, #0
        movlt   r1, #SITUATIONS - 1
        cmp     r1, #SITUATIONS
        movge   r1, #0
        str     r1, [r0, #12]
        ldr     r0, =base_pokes
        bl      apply_pokes
        ldr     r0, =STATE
        ldr     r1, [r0, #12]
        ldr     r0, =situations
        ldr     r0, [r0, r1, lsl #2]
        bl      apply_pokes
        bl      portrait_gallery
        pop     {lr}
        bx      lr

@ Applies the list at r0: width (1, 2 or 4; 0 ends it), address, value.
apply_pokes:
1:      ldr     r1, [r0], #4
        cmp     r1, #0
        bxeq    lr
        ldr     r2, [r0], #4
        ldr     r3, [r0], #4
        cmp     r1, #1
        streqb  r3, [r2]
        cmp     r1, #2
        streqh  r3, [r2]
        cmp     r1, #4
        streq   r3, [r2]
        b       1b

@ The map's terrain: column c's record at MAP_CELLS + 704 c, the terrain
@ id of row r at + 22 r + 20, (c + 2 r) mod 10.
build_map_cells:
        ldr     r0, =MAP_COLUMNS
        ldr     r1, =MAP_CELLS
        mov     r2, #0                          @ column
1:      str     r1, [r0, r2, lsl #2]
        mov     r3, #0                          @ row
2:      add     r12, r2, r3, lsl #1
3:      cmp     r12, #10
        subge   r12, r12, #10
        bge     3b
        add     r0, r3, r3, lsl #2              @ 22 r = 4 (5 r) + 2 r
        mov     r0, r0, lsl #2
        add     r0, r0, r3, lsl #1
        add     r0, r0, #20
        strb    r12, [r1, r0]
        ldr     r0, =MAP_COLUMNS
        add     r3, r3, #1
        cmp     r3, #32
        blt     2b
        add     r1, r1, #704
        add     r2, r2, #1
        cmp     r2, #32
        blt     1b
        bx      lr

@ BG palette: 256 colours from the index; OBJ palette bank 0: the units
@ and the cursor.
load_palette:
        mov     r0, #PALETTE
        mov     r1, #0
1:      and     r2, r1, #31                     @ red
        mov     r3, r1, lsl #1
        add     r3, r3, r1
        and     r3, r3, #31                     @ green = 3i
        orr     r2, r2, r3, lsl #5
        mov     r3, r1, lsl #3
        sub     r3, r3, r1
        and     r3, r3, #31                     @ blue = 7i
        orr     r2, r2, r3, lsl #10
        mov     r3, r1, lsl #1
        strh    r2, [r0, r3]
        add     r1, r1, #1
        cmp     r1, #256
        blt     1b
        add     r0, r0, #0x200
        ldr     r1, =0x001F                     @ red
        strh    r1, [r0, #2]
        ldr     r1, =0x7C00                     @ blue
        strh    r1, [r0, #4]
        ldr     r1, =0x7FFF                     @ white
        strh    r1, [r0, #6]
        bx      lr

@ Tiles: 8-bit tileset at 0x06000000, 4-bit tileset (and the HUD's tiles)
@ at 0x06004000, sprite tiles at 0x06010000.
load_tiles:
        push    {lr}
        mov     r0, #VRAM
        ldr     r1, =tiles8
        mov     r2, #tiles8_end - tiles8
        bl      copy_words
        ldr     r0, =VRAM + 0x4000
        ldr     r1, =tiles4
        mov     r2, #tiles4_end - tiles4
        bl      copy_words
        ldr     r0, =VRAM + 0x10000             @ the sprites' graphics, stored ones as they are
        ldr     r1, =red_graphics + 4
        mov     r2, #128
        bl      copy_words
        ldr     r1, =blue_tiles
        mov     r2, #128
        bl      copy_words
        ldr     r1, =cursor_graphics + 4
        mov     r2, #128
        bl      copy_words
        pop     {lr}
        bx      lr

@ Copies r2 bytes (a multiple of 4) from r1 to r0.
copy_words:
1:      ldr     r3, [r1], #4
        str     r3, [r0], #4
        subs    r2, r2, #4
        bgt     1b
        bx      lr

@ Draws layer r0 (1..3) into its 512 x 512 screen from the metatile map,
@ as the game layer will read it.
draw_layer:
        push    {r4-r11, lr}
        ldr     r1, =LAYER_MAP
        ldr     r4, [r1, r0, lsl #2]            @ metatile map
        ldr     r1, =LAYER_DEFS
        ldr     r5, [r1, r0, lsl #2]            @ definitions
        ldr     r6, =VRAM + 0x8000 - 0x2000
        add     r6, r6, r0, lsl #13             @ screens 16, 20, 24: 0x2000 apart
        mov     r8, #0                          @ v (tile row)
1:      mov     r7, #0                          @ u (tile column)
2:      mov     r0, r8, lsr #2                  @ metatile = map[(v / 4) * width + u / 4]
        mov     r1, #MAP_MT_W
        mul     r2, r0, r1
        add     r2, r2, r7, lsr #2
        mov     r2, r2, lsl #1
        ldrh    r9, [r4, r2]
        and     r0, r8, #3                      @ entry = defs[metatile * 16 + (v % 4) * 4 + u % 4]
        and     r1, r7, #3
        add     r0, r1, r0, lsl #2
        add     r0, r0, r9, lsl #4
        mov     r0, r0, lsl #1
        ldrh    r10, [r5, r0]
        @ Screen offset: block (u / 32) + 2 * (v / 32), entry (v % 32) * 32 + u % 32.
        mov     r0, r7, lsr #5
        mov     r1, r8, lsr #5
        add     r0, r0, r1, lsl #1
        mov     r0, r0, lsl #11
        and     r1, r8, #31
        and     r2, r7, #31
        add     r1, r2, r1, lsl #5
        add     r0, r0, r1, lsl #1
        strh    r10, [r6, r0]
        add     r7, r7, #1
        cmp     r7, #MAP_MT_W * 4
        blt     2b
        add     r8, r8, #1
        cmp     r8, #MAP_MT_H * 4
        blt     1b
        pop     {r4-r11, lr}
        bx      lr

@ BG0: a bar across the top two tile rows (4-bit tile 6, bank 0).
draw_hud:
        ldr     r0, =VRAM + 0xE000
        mov     r1, #6
        mov     r2, #0
1:      mov     r3, r2, lsl #1
        strh    r1, [r0, r3]
        add     r2, r2, #1
        cmp     r2, #64
        blt     1b
        bx      lr

        .ltorg
        .align  2
@ kind, flags, x, y (world pixels), animation frame, sprite graphics
actor_table:
        .word   0, 0x00000019, 120, 90, frame_16x16, cursor_graphics   @ the cursor (shown: bit 0)
        .word   5, 0x80000010, 160, 120, frame_16x16, red_graphics
        .word   6, 0x80000010, 200, 96, frame_16x16, blue_graphics
        .word   5, 0x80000010, 300, 200, frame_16x16, red_graphics
@ tileset, map, definitions, attribute offset (from the definitions), for BG1..BG3
layer_table:
        .word   0, map1, defs1, attrs1 - defs1
        .word   1, map2, defs2, attrs2 - defs2
        .word   0, map3, defs3, attrs3 - defs3

        .org    0x2240
@ The guest draw routine: the game layer counts its calls per actor.
        .thumb
draw_actor:
        bx      lr
        .arm
        .align  2

@ ---------------------------------------------------------------------
@ Guest code at the game's own addresses. Each feature of the game layer
@ that steps in at a code address, or substitutes what one load reads,
@ has its routines here, in windows of ROM kept apart by address (an
@ .org may only move forward, so the windows stay in address order). A
@ window's frame routine is called once a frame from the frame loop,
@ after the unit walk: r4 = the I/O base, r6 = keys held, r7 = keys newly
@ pressed; it keeps r4-r11.
@ ---------------------------------------------------------------------

@ 0x08002300-0x08002FFF: combat (fast-combat pause site at 0x08002764).
        .org    0x2300
@ The fight of the combat scene (START from the battlefield): units 1 and 2
@ play their animation scripts (combat_script_a, _b below) through the
@ game's code sites, with a tone playing; when both are done the fight
@ ends by itself and the battlefield returns (START leaves it earlier).
        .equ    COMBAT_STATE,   STATE + 0x100   @ +0 fight on, +4/+8 script entry of unit 1/2,
                                                @ +12 frames since both finished
        .equ    COMBAT_DATA,    0x02028000      @ the fight's scene data: +0, +4, +8 the
                                                @ animated combatants, +24, +28 the two units
        .equ    STEP_DONE,      26              @ animation step of a finished script
fixture_combat_frame:
        push    {r4-r8, lr}
        ldr     r0, =SCENE
        ldr     r1, [r0]
        ldr     r2, =COMBAT_STATE
        ldr     r3, [r2]
        cmp     r1, #8
        beq     1f
        cmp     r3, #0                          @ START left the fight
        blne    combat_stop
        b       9f
1:      cmp     r3, #0
        bleq    combat_begin
        ldr     r5, =UNIT1
        ldr     r6, =COMBAT_STATE + 4
        ldr     r7, =combat_script_a
        bl      combat_actor_frame
        ldr     r5, =UNIT2
        ldr     r6, =COMBAT_STATE + 8
        ldr     r7, =combat_script_b
        bl      combat_actor_frame
        ldr     r0, =UNIT1                      @ both done: a moment later the fight ends
        ldrb    r0, [r0, #78]
        ldr     r1, =UNIT2
        ldrb    r1, [r1, #78]
        cmp     r0, #STEP_DONE
        cmpeq   r1, #STEP_DONE
        bne     9f
        ldr     r2, =COMBAT_STATE
        ldr     r0, [r2, #12]
        add     r0, r0, #1
        str     r0, [r2, #12]
        cmp     r0, #10
        blge    combat_end
9:      pop     {r4-r8, lr}
        bx      lr
        .ltorg

@ The cel site: r0 = frames to hold the next cel, r4 = actor + 276 (its
@ cel counter), r5 = the actor.
        .org    0x2764
        .thumb
combat_cel:
        str     r0, [r4]
        bx      lr
        .arm
        .align  2
@ End of the combat window at 0x08002300.

@ 0x08003000-0x08005FFF: flickering markers.
        .org    0x3000
@ Situation 18: two effect actors (kind 15, display flag 0x20, effect
@ update routines) whose markers the game shows only on alternate frames:
@ a 16 x 16 ring (OAM entry 121) on even frames and the same ring as an
@ affine sprite turned by 45 degrees in a 32 x 32 double-size box (entry
@ 120, parameter group 30) on odd frames; a hidden marker keeps its
@ entry with attribute 0 bits 8-9 = 0b10. The situation's pokes link them
@ after unit 3; this routine loads their graphics, writes their entries
@ for the next frame and has DMA 0 copy them into OAM at the first HBlank
@ (draw_sprites hides every entry past the units at VBlank, so line 0
@ shows none of them); leaving the situation unlinks them.
        .equ    MARKERS_ON,     0x140           @ STATE + 0x140: 1 while set up
        .equ    MARKERS_OAM,    0x02029000      @ OAM entries 120-127 for the next frame
        .equ    MARKER_A,       0x02029100      @ the ring (0x140 bytes)
        .equ    MARKER_B,       0x02029240      @ the turned ring
        .equ    MARKER_TILE,    896             @ their graphics: OBJ tile 896 (0x06017000)
        .equ    MARKER_ATTR2,   0x1780          @ tile 896, priority 1, palette bank 1
        .equ    MARKER_GROUP,   30
        .equ    MARKER_A_X,     136             @ world pixels (the box's top-left)
        .equ    MARKER_A_Y,     112
        .equ    MARKER_B_X,     232
        .equ    MARKER_B_Y,     136
        .equ    MARKER_SITUATION, 18
fixture_markers_frame:
        push    {r4-r7, lr}
        ldr     r5, =STATE
        ldr     r0, [r5, #12]
        ldr     r1, [r5, #MARKERS_ON]
        cmp     r0, #MARKER_SITUATION
        beq     1f
        cmp     r1, #0
        beq     9f
        mov     r0, #0                          @ left: the list ends at unit 3 again
        str     r0, [r5, #MARKERS_ON]
        ldr     r1, =UNIT3
        str     r0, [r1]
        strh    r0, [r4, #0xBA]                 @ no transfer pending
        b       9f
1:      cmp     r1, #0
        bleq    markers_enter
        bl      markers_write_oam
        mov     r0, #0
        strh    r0, [r4, #0xBA]
        ldr     r0, =MARKERS_OAM
        str     r0, [r4, #0xB0]
        ldr     r0, =OAM + 120 * 8
        str     r0, [r4, #0xB4]
        mov     r0, #16                         @ 16 words: entries 120-127
        strh    r0, [r4, #0xB8]
        ldr     r0, =0xA400                     @ enabled, at HBlank, 32-bit, once
        strh    r0, [r4, #0xBA]
9:      pop     {r4-r7, lr}
        bx      lr

@ The markers' graphics into OBJ VRAM; r5 = STATE.
markers_enter:
        push    {lr}
        ldr     r0, =VRAM + 0x10000 + MARKER_TILE * 32
        ldr     r1, =marker_graphics + 4
        mov     r2, #128
        bl      copy_words
        mov     r0, #1
        str     r0, [r5, #MARKERS_ON]
        pop     {lr}
        bx      lr

@ Entries 120-127 for the next frame, by the camera and the frame's
@ parity; palette bank 1 (yellow ring, white centre). r5 = STATE.
markers_write_oam:
        ldr     r0, =PALETTE + 0x220
        ldr     r1, =0x03FF
        strh    r1, [r0, #2]
        ldr     r1, =0x7FFF
        strh    r1, [r0, #4]
        ldr     r0, =CAMERA_X
        ldr     r1, [r0]
        ldr     r2, [r0, #4]
        ldr     r3, [r5, #8]                    @ the frame count
        ldr     r0, =MARKERS_OAM
        ldr     r12, =0x1FF
        @ Entry 121: the ring, shown on even frames.
        rsb     r6, r1, #MARKER_A_X
        rsb     r7, r2, #MARKER_A_Y
        and     r7, r7, #0xFF
        tst     r3, #1
        orrne   r7, r7, #0x200
        strh    r7, [r0, #8]
        and     r6, r6, r12
        orr     r6, r6, #0x4000                 @ 16 x 16
        strh    r6, [r0, #10]
        ldr     r6, =MARKER_ATTR2
        strh    r6, [r0, #12]
        @ Entry 120: the turned ring, shown on odd frames.
        rsb     r6, r1, #MARKER_B_X
        rsb     r7, r2, #MARKER_B_Y
        and     r7, r7, #0xFF
        tst     r3, #1
        orrne   r7, r7, #0x300                  @ affine, double size
        orreq   r7, r7, #0x200                  @ hidden
        strh    r7, [r0]
        and     r6, r6, r12
        orr     r6, r6, #0x4000 | (MARKER_GROUP << 9)
        strh    r6, [r0, #2]
        ldr     r6, =MARKER_ATTR2
        strh    r6, [r0, #4]
        @ Group 30: a turn by 45 degrees (PA, PB, PC, PD in entries 120-123).
        mov     r6, #181
        strh    r6, [r0, #6]
        ldr     r7, =0xFF4B
        strh    r7, [r0, #14]
        strh    r6, [r0, #22]
        strh    r6, [r0, #30]
        mov     r6, #0x200                      @ entries 122-127 hidden
        add     r1, r0, #16
        add     r2, r0, #64
2:      strh    r6, [r1], #8
        cmp     r1, r2
        blt     2b
        bx      lr

        .ltorg
        .align  2
@ The markers' animation frames (one 16 x 16 cell, priority 1, palette
@ bank 1; the second one affine, double size) and their graphics.
marker_frame_ring:
        .byte   1, 0, 0, 0
        .byte   0, 0, 0, 1
        .hword  0
        .byte   0x04, 1
marker_frame_turned:
        .byte   1, 0, 0, 0
        .byte   0, 0, 0, 1
        .hword  0
        .byte   0x64, 1
marker_graphics:
        .word   (128 << 8) | 0
        .byte   0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11
        .byte   0x11, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00
        .byte   0x11, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00
        .byte   0x11, 0x00, 0x00, 0x22, 0x11, 0x00, 0x00, 0x22
        .byte   0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11
        .byte   0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x11
        .byte   0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x11
        .byte   0x22, 0x00, 0x00, 0x11, 0x22, 0x00, 0x00, 0x11
        .byte   0x11, 0x00, 0x00, 0x22, 0x11, 0x00, 0x00, 0x22
        .byte   0x11, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00
        .byte   0x11, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00
        .byte   0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11
        .byte   0x22, 0x00, 0x00, 0x11, 0x22, 0x00, 0x00, 0x11
        .byte   0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x11
        .byte   0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x11
        .byte   0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11
@ End of the markers window.

@ 0x08006000-0x080077FF: native fast paths (the AI lookup at 0x08006820).
        .org    0x6000
@ Situation 19 calls the three routines the native fast paths stand in
@ for, once each a frame, and keeps every register they return (and the
@ CPSR) in EWRAM, so a run with the fast paths on can be held against one
@ with them off. The main code runs in System mode from the boot on, as
@ the routines need. The decoded tiles show on BG0 (row 4, columns 2-9);
@ the portrait gallery clears those rows when the situation changes.
        .equ    FP_SITUATION,   19
        .equ    FP_STATE,       STATE + 0xC0    @ +0: 1 once the decoder is in IWRAM
        .equ    FP_DECODER,     0x03003B00
        .equ    FP_AI_HEADS,    0x03006C70      @ + 8 * list
        .equ    FP_PATH_WORK,   0x02023000      @ distances (192 bytes), queue from + 256
        .equ    FP_RESULTS,     0x02023400      @ 6 words a call: r0-r3, r12, cpsr
        .equ    FP_DECODE_REC,  0x02023500      @ the decoder's record
        .equ    FP_AI_KEY,      0x02023600      @ the key looked up (u16)
        .equ    FP_AI_NODES,    0x02024000      @ 16 bytes a node: +0 next, +8 key
        .equ    FP_TILES,       VRAM + 0x4000 + 16 * 32     @ BG0 tiles 16-23
        .equ    FP_MAP,         VRAM + 0xE000 + 2 * (32 * 4 + 2)

fixture_fast_paths_frame:
        ldr     r0, =STATE
        ldr     r1, [r0, #12]
        cmp     r1, #FP_SITUATION
        bxne    lr
        push    {r4-r11, lr}
        ldr     r8, [r0, #8]                    @ the frame counter
        ldr     r5, =FP_RESULTS
        ldr     r4, =FP_STATE
        ldr     r0, [r4]
        cmp     r0, #0
        bne     1f
        ldr     r0, =FP_DECODER                 @ the decoder into IWRAM
        ldr     r1, =fp_decoder
        ldr     r2, =812                        @ fp_decoder_end - fp_decoder
        bl      copy_words
        mov     r0, #1
        str     r0, [r4]
1:      @ The path search (Thumb): from cell 17 to cell (frame mod 192).
        ldr     r0, =fp_grid
        mov     r1, #17
        and     r2, r8, #0xFF
        cmp     r2, #192
        subhs   r2, r2, #192
        ldr     r3, =FP_PATH_WORK
        ldr     r12, =0x0802D51D                @ fp_path_search, Thumb
        mov     lr, pc
        bx      r12
        bl      fp_keep_results
        @ The tile decoder (ARM, in IWRAM), its colour mask from the frame.
        ldr     r0, =fp_tile_source
        ldr     r1, =FP_TILES
        ldr     r2, =FP_DECODE_REC
        mov     r3, r8, lsr #3
        ldr     r12, =FP_DECODER
        mov     lr, pc
        bx      r12
        bl      fp_keep_results
        @ The AI lookup in both lists, for key 10 * (frame mod 8).
        and     r0, r8, #7
        add     r0, r0, r0, lsl #2
        mov     r0, r0, lsl #1
        ldr     r1, =FP_AI_KEY
        strh    r0, [r1]
        mov     r6, #0
2:      ldr     r0, =FP_AI_KEY
        mov     r1, r6
        ldr     r12, =0x5EED0000
        orr     r12, r12, r8
        bl      fp_ai_lookup
        bl      fp_keep_results
        add     r6, r6, #1
        cmp     r6, #2
        blt     2b
        @ The decoded tiles on BG0.
        ldr     r0, =FP_MAP
        mov     r1, #16
3:      strh    r1, [r0], #2
        add     r1, r1, #1
        cmp     r1, #24
        blt     3b
        pop     {r4-r11, lr}
        bx      lr

@ Keeps r0-r3, r12 and the CPSR at r5 onwards (r5 moves on).
fp_keep_results:
        stmia   r5!, {r0-r3, r12}
        mrs     r0, cpsr
        str     r0, [r5], #4
        bx      lr

@ The AI node lookup (ARM): r0 = the address of a 16-bit key, r1 = the
@ list (0 or 1). Returns r0 = the node with that key (0: none), r1 = that
@ node (0 after the last), r2 = its next, r3 = its key (or the heads'
@ address for an empty list), r12 = -1 unless the list was empty; Z and
@ C set, N and V clear.
        .org    0x6820
fp_ai_lookup:
        ldr     r3, =FP_AI_HEADS
        ldr     r1, [r3, r1, lsl #3]
        cmp     r1, #0
        moveq   r0, #0
        beq     3f                              @ an empty list
        mvn     r12, #0
        ldrh    r0, [r0]                        @ the key
1:      ldrh    r3, [r1, #8]
        ldr     r2, [r1]
        cmp     r3, r0
        beq     2f
        movs    r1, r2
        bne     1b
        mov     r0, #0
        b       3f
2:      mov     r0, r1
3:      cmp     r0, r0                          @ Z and C set, N and V clear
        bx      lr
        .ltorg
@ End of the fast-path window at 0x08006000.

@ 0x08007800-0x08008FFF: combat (0x08007A3C, 0x08007D6C, 0x08008238,
@ 0x08008360, 0x08008CD8).
        .org    0x7800
@ The hidden waits of animation steps 23 (0x08007A3C) and 24, 25
@ (0x08007D6C): r5 = the actor; one frame of its wait counter (+88) goes;
@ r0 = the frames left, 0 when the step is over.
        .thumb
        .org    0x7A3C
combat_pause_23:
        ldr     r0, [r5, #88]
        cmp     r0, #0
        beq     1f
        sub     r0, #1
        str     r0, [r5, #88]
1:      bx      lr

        .org    0x7D6C
combat_pause_24:
        ldr     r0, [r5, #88]
        cmp     r0, #0
        beq     1f
        sub     r0, #1
        str     r0, [r5, #88]
1:      bx      lr

@ A combatant (r0) takes its slot, and leaves it.
        .org    0x8238
combat_enter:
        ldrb    r1, [r0, #8]
        bx      lr

        .org    0x8360
combat_leave:
        ldrb    r1, [r0, #8]
        bx      lr

@ The outcome of a blow at the record r0: r1's low half is 0 for a miss.
        .org    0x8CD8
combat_roll:
        lsl     r2, r1, #16
        bx      lr
        .arm
        .align  2
@ End of the combat window at 0x08007800.

@ 0x08009000-0x0800CFFF: more combat code and data.
        .org    0x9000
@ Calls the Thumb routine `routine` from ARM code, through r3.
        .macro  call_thumb routine
        ldr     r3, =\routine + 1
        mov     lr, pc
        bx      r3
        .endm

@ The fight begins: its scene data, the combatants' animation routine and
@ slots, the first entry of each script, the tone.
combat_begin:
        push    {r4-r8, lr}
        ldr     r0, =COMBAT_DATA
        ldr     r1, =UNIT1
        ldr     r2, =UNIT2
        mov     r3, #0
        str     r1, [r0]
        str     r2, [r0, #4]
        str     r3, [r0, #8]
        str     r1, [r0, #24]
        str     r2, [r0, #28]
        ldr     r3, =SCENE_DATA_PTR
        str     r0, [r3]
        ldr     r3, =0x08007995                 @ the combat animation routine
        mov     r4, #0
        str     r3, [r1, #188]
        str     r4, [r1, #276]
        str     r3, [r2, #188]
        str     r4, [r2, #276]
        mov     r0, r1
        call_thumb combat_enter
        ldr     r0, =UNIT2
        call_thumb combat_enter
        ldr     r2, =COMBAT_STATE
        mov     r0, #1
        str     r0, [r2]
        mov     r0, #0
        str     r0, [r2, #4]
        str     r0, [r2, #8]
        str     r0, [r2, #12]
        ldr     r5, =UNIT1
        ldr     r6, =COMBAT_STATE + 4
        ldr     r7, =combat_script_a
        bl      combat_enter_entry
        ldr     r5, =UNIT2
        ldr     r6, =COMBAT_STATE + 8
        ldr     r7, =combat_script_b
        bl      combat_enter_entry
        mov     r0, #IO                         @ a square wave on channel 2, both sides
        mov     r1, #0x80
        strh    r1, [r0, #0x84]
        ldr     r1, =0x2277
        strh    r1, [r0, #0x80]
        mov     r1, #2
        strh    r1, [r0, #0x82]
        ldr     r1, =0x8080
        strh    r1, [r0, #0x68]
        ldr     r1, =0x86D6                     @ about 440 Hz, restarted
        strh    r1, [r0, #0x6C]
        pop     {r4-r8, lr}
        bx      lr

@ The fight ended by itself: the combatants leave their slots, the
@ battlefield returns.
combat_end:
        push    {lr}
        ldr     r0, =UNIT1
        call_thumb combat_leave
        ldr     r0, =UNIT2
        call_thumb combat_leave
        ldr     r0, =SCENE
        mov     r1, #1
        str     r1, [r0]
        str     r1, [r0, #NEXT_SCENE - SCENE]
        mov     r0, #IO
        ldr     r1, =0x1F40                     @ the battlefield's layers
        strh    r1, [r0]
        pop     {lr}
@ Out of the fight: the battlefield's scene data, no tone, the camera at
@ the top of its range (over the two units).
combat_stop:
        ldr     r0, =SCENE_DATA_PTR
        ldr     r1, =SCENE_DATA
        str     r1, [r0]
        mov     r0, #IO
        mov     r1, #0
        strh    r1, [r0, #0x84]
        ldr     r0, =CAMERA_Y
        mov     r1, #CAMERA_MIN_Y
        str     r1, [r0]
        ldr     r0, =COMBAT_STATE
        mov     r1, #0
        str     r1, [r0]
        str     r1, [r0, #12]
        bx      lr

@ One frame of the actor r5 with its script entry at [r6] of script r7:
@ a cel holds, a pause waits at its code site, and when it is over the
@ next entries are entered.
combat_actor_frame:
        push    {lr}
        ldr     r0, [r5, #276]                  @ the cel held
        cmp     r0, #0
        subne   r0, r0, #1
        strne   r0, [r5, #276]
        bne     9f
        ldr     r0, [r6]
        add     r8, r7, r0, lsl #4
        ldr     r1, [r8]
        cmp     r1, #0                          @ only a pause waits (the end stays)
        bne     9f
        ldrb    r1, [r5, #78]
        cmp     r1, #23
        ldreq   r3, =combat_pause_23 + 1
        ldrne   r3, =combat_pause_24 + 1
        mov     lr, pc
        bx      r3
        cmp     r0, #0
        bne     9f
1:      ldr     r0, [r6]                        @ over: on to the next entries
        add     r0, r0, #1
        str     r0, [r6]
        bl      combat_enter_entry
        cmp     r0, #0
        bne     1b
9:      pop     {lr}
        bx      lr

@ Enters the entry at [r6] of script r7 for the actor r5: a pause sets the
@ animation step and its wait, a cel calls the cel site, a blow calls the
@ outcome site with its target and r1 and takes the HP it costs, the end
@ marks the step done. r0 = 1 when the next entry follows at once.
combat_enter_entry:
        push    {r4, lr}
        ldr     r0, [r6]
        add     r8, r7, r0, lsl #4
        ldr     r1, [r8]
        cmp     r1, #0
        bne     2f
        ldr     r0, [r8, #4]
        strb    r0, [r5, #78]
        ldr     r0, [r8, #8]
        str     r0, [r5, #88]
        mov     r0, #0
        b       9f
2:      cmp     r1, #1
        bne     3f
        ldr     r0, [r8, #4]
        add     r4, r5, #276
        call_thumb combat_cel
        mov     r0, #1
        b       9f
3:      cmp     r1, #2
        bne     4f
        ldr     r0, [r8, #4]
        ldr     r1, [r8, #8]
        call_thumb combat_roll
        ldr     r0, [r8, #4]
        ldrb    r1, [r0, #135]
        ldr     r2, [r8, #12]
        sub     r1, r1, r2
        strb    r1, [r0, #135]
        mov     r0, #1
        b       9f
4:      mov     r0, #STEP_DONE
        strb    r0, [r5, #78]
        mov     r0, #0
9:      pop     {r4, lr}
        bx      lr
        .ltorg

@ The scripts: 0 pause (step, wait), 1 cel (frames held), 2 blow (target,
@ r1, HP lost), 3 end. Unit 1 misses unit 2 and then hits it for 7; unit
@ 2 misses unit 1 (r1 0x10000: its low half is 0) and rolls a hit on unit
@ 3 that costs nothing; a cel of 1 and a wait of 46 are left as they are
@ by fast combat.
        .align  2
combat_script_a:
        .word   0, 23, 40, 0
        .word   1, 30, 0, 0
        .word   0, 24, 40, 0
        .word   2, UNIT2, 0, 0
        .word   2, UNIT2, 7, 7
        .word   1, 30, 0, 0
        .word   0, 25, 40, 0
        .word   3, 0, 0, 0
combat_script_b:
        .word   0, 24, 40, 0
        .word   2, UNIT1, 0x10000, 0
        .word   2, UNIT3, 3, 0
        .word   1, 1, 0, 0
        .word   0, 25, 46, 0
        .word   3, 0, 0, 0
@ End of the combat window at 0x08009000.

@ 0x0800D000-0x08010FFF: the camera routine (loads at 0x0800D2AE and
@ 0x0800D2B0).
        .org    0xD000
@ The game's camera routine runs every frame of situation 15 on the
@ battlefield: it centres the camera on the actor the player's camera-follow
@ record names (the cursor), camera = actor - (120, 93), clamped to the
@ game's camera range, and keeps that camera as the record's reference.
@ Entering situation 15 sets what lets the edge camera steer: the record
@ follows the cursor, its busy word, the camera lock and the view flags
@ are clear, and the cursor's action is 17 (a unit may be picked).
@ Edge camera state: STATE + 0x80 the situation seen last frame.
        .equ    CAMERA_FOLLOW,  0x030015B0      @ + 64 * player: +0 actor, +4/+8 reference, +0x38 busy
        .equ    CAMERA_LOCK,    0x03003724      @ + 40 * player
        .equ    VIEW_FLAGS,     0x030047F8
        .equ    CAMERA_SEEN,    STATE + 0x80
        .equ    CAMERA_SITUATION, 15
fixture_camera_frame:
        push    {lr}
        ldr     r0, =STATE
        ldr     r1, [r0, #12]
        ldr     r2, =CAMERA_SEEN
        ldr     r3, [r2]
        str     r1, [r2]
        cmp     r1, #CAMERA_SITUATION
        bne     9f
        cmp     r3, #CAMERA_SITUATION
        ldrne   r0, =camera_pokes               @ just entered
        blne    apply_pokes
        ldr     r0, =SCENE
        ldr     r0, [r0]
        cmp     r0, #1
        bne     9f
        ldr     r0, =camera_routine + 1
        mov     lr, pc
        bx      r0
9:      pop     {lr}
        bx      lr

camera_pokes:
        .word   4, CAMERA_FOLLOW, ACTORS        @ player 0's camera follows the cursor
        .word   2, CAMERA_FOLLOW + 0x38, 0      @ (width, address, value as apply_pokes takes them)
        .word   1, CAMERA_LOCK, 0
        .word   2, VIEW_FLAGS, 0
        .word   1, ACTORS + 77, 17              @ the cursor's action: pick a unit
        .word   0

        .thumb
        .org    0xD29C                          @ so that the loads fall on the game's addresses
camera_routine:
        push    {r4, lr}
        ldr     r3, =PLAYER
        ldrb    r3, [r3]
        lsl     r3, r3, #6
        ldr     r4, =CAMERA_FOLLOW
        add     r4, r4, r3                      @ r4: the follow record
        ldr     r0, [r4]                        @ the followed actor
        cmp     r0, #0
        beq     9f
        .org    0xD2AE
        ldr     r2, [r0, #28]                   @ its y, 16.16
        ldr     r1, [r0, #24]                   @ its x, 16.16 (0x0800D2B0)
        asr     r1, r1, #16
        asr     r2, r2, #16
        sub     r1, #120
        sub     r2, #93
        cmp     r1, #0
        bge     1f
        mov     r1, #0
1:      ldr     r0, =CAMERA_MAX_X
        cmp     r1, r0
        ble     2f
        mov     r1, r0
2:      cmp     r2, #CAMERA_MIN_Y
        bge     3f
        mov     r2, #CAMERA_MIN_Y
3:      cmp     r2, #CAMERA_MAX_Y
        ble     4f
        mov     r2, #CAMERA_MAX_Y
4:      lsr     r3, r3, #3                      @ the player's camera: + 8 * player
        ldr     r0, =CAMERA_X
        add     r0, r0, r3
        str     r1, [r0]
        str     r2, [r0, #4]
        lsl     r1, r1, #16
        lsl     r2, r2, #16
        str     r1, [r4, #4]
        str     r2, [r4, #8]
9:      pop     {r4}
        pop     {r0}
        bx      r0
        .ltorg
        .arm
        .align  2
        .ltorg
@ End of the camera window.

@ 0x08011000-0x0801FFFF: the cursor and the menus driven by the pointer
@ (loads at 0x08011DDA and 0x08011DE0).
        .org    0x11000
@ Situation 15, the pointer on the battlefield: the game's own cursor (the
@ actor at ACTORS) steps one 32-pixel cell per newly pressed direction,
@ travelling 8 pixels a frame with its moving byte (+140) set. The step
@ starts from the position the routine at 0x08011DDA loads (halfwords +26
@ and +30: the integer parts of x and y), so the pointer's read hook can
@ place a step. The cursor's action (+77): 17 free, where A selects the
@ unit on the cursor's cell (or, failing one, on the cell left of or above
@ it: a unit's sprite reaches into those) and makes it 18 with the unit at
@ +96; in 18, A on a reachable cell sends the unit there (4 pixels a
@ frame) and A on the unit's own cell keeps it in place, both back to 17,
@ and B backs out to 17. Bit 0 of input_busy (0x03004230) is set while
@ the cursor or a unit moves, and no key is taken then. Selecting a unit
@ marks its reachable cells (at most 2 steps away) in the map record's
@ cells: bit 0 of byte +21 of row r's 22-byte entry in column c's record
@ (cells of 32 pixels here; byte +20 is the terrain), with the unit's cell
@ as the centre (0x03004910, 0x03004911) and range 3 (0x03004920). The
@ camera stays where the situation found it.
        .equ    PTR_STATE,      STATE + 0x40    @ +0, +4 the cursor's target x, y (16.16);
                                                @ +8 the walking unit, +12, +16 its target
        .equ    INPUT_BUSY,     0x03004230
        .equ    REACH_CENTRE,   0x03004910
        .equ    REACH_RANGE,    0x03004920
        .equ    CURSOR_MOVING,  140
fixture_pointer_frame:
        ldr     r0, =STATE
        ldr     r0, [r0, #12]
        cmp     r0, #15
        bxne    lr
        ldr     r0, =SCENE
        ldr     r0, [r0]
        cmp     r0, #1
        bxne    lr
        push    {r4-r11, lr}
        ldr     r8, =ACTORS
        ldr     r9, =PTR_STATE
        bl      pointer_travel
        bl      pointer_walk_unit
        ldrb    r0, [r8, #CURSOR_MOVING]
        ldr     r1, [r9, #8]
        orrs    r0, r0, r1
        movne   r0, #1
        ldr     r1, =INPUT_BUSY
        strb    r0, [r1]
        bne     9f
        tst     r7, #0xF0
        beq     1f
        bl      pointer_start_step
        b       9f
1:      tst     r7, #0x001
        beq     2f
        bl      pointer_confirm
        b       9f
2:      tst     r7, #0x002
        beq     9f
        ldrb    r0, [r8, #77]
        cmp     r0, #18
        bne     9f
        mov     r0, #0
        str     r0, [r8, #96]
        mov     r0, #17
        strb    r0, [r8, #77]
9:      pop     {r4-r11, lr}
        bx      lr

@ r0 towards r1 by at most r2.
pointer_approach:
        subs    r3, r1, r0
        bxeq    lr
        rsblt   r3, r3, #0
        cmp     r3, r2
        movgt   r3, r2
        cmp     r1, r0
        addgt   r0, r0, r3
        sublt   r0, r0, r3
        bx      lr

@ The cursor travels to its target.
pointer_travel:
        ldrb    r0, [r8, #CURSOR_MOVING]
        cmp     r0, #0
        bxeq    lr
        push    {lr}
        mov     r2, #0x80000
        ldr     r0, [r8, #24]
        ldr     r1, [r9]
        bl      pointer_approach
        str     r0, [r8, #24]
        str     r0, [r8, #32]
        ldr     r0, [r8, #28]
        ldr     r1, [r9, #4]
        bl      pointer_approach
        str     r0, [r8, #28]
        str     r0, [r8, #36]
        ldr     r1, [r8, #24]
        ldr     r2, [r9]
        cmp     r1, r2
        ldreq   r1, [r9, #4]
        cmpeq   r0, r1
        moveq   r0, #0
        streqb  r0, [r8, #CURSOR_MOVING]
        pop     {lr}
        bx      lr

@ A sent unit walks to its cell.
pointer_walk_unit:
        ldr     r10, [r9, #8]
        cmp     r10, #0
        bxeq    lr
        push    {lr}
        mov     r2, #0x40000
        ldr     r0, [r10, #24]
        ldr     r1, [r9, #12]
        bl      pointer_approach
        str     r0, [r10, #24]
        str     r0, [r10, #32]
        ldr     r0, [r10, #28]
        ldr     r1, [r9, #16]
        bl      pointer_approach
        str     r0, [r10, #28]
        str     r0, [r10, #36]
        ldr     r1, [r10, #24]
        ldr     r2, [r9, #12]
        cmp     r1, r2
        ldreq   r1, [r9, #16]
        cmpeq   r0, r1
        moveq   r0, #0
        streq   r0, [r9, #8]
        pop     {lr}
        bx      lr

@ A newly pressed direction: one cell from where the cursor routine
@ finds the cursor, inside the world.
pointer_start_step:
        push    {lr}
        mov     r0, r8
        ldr     r12, =pointer_load_cursor + 1
        mov     lr, pc
        bx      r12
        tst     r7, #0x010
        addne   r0, r0, #32
        tst     r7, #0x020
        subne   r0, r0, #32
        tst     r7, #0x040
        subne   r1, r1, #32
        tst     r7, #0x080
        addne   r1, r1, #32
        cmp     r0, #16
        movlt   r0, #16
        cmp     r0, #496
        movgt   r0, #496
        cmp     r1, #23
        movlt   r1, #23
        ldr     r2, =375
        cmp     r1, r2
        movgt   r1, r2
        mov     r0, r0, lsl #16
        mov     r1, r1, lsl #16
        str     r0, [r9]
        str     r1, [r9, #4]
        mov     r0, #1
        strb    r0, [r8, #CURSOR_MOVING]
        pop     {lr}
        bx      lr

@ A: select the unit under the cursor (action 17) or send the selected one
@ (action 18).
pointer_confirm:
        push    {r4-r7, lr}
        ldr     r0, [r8, #24]
        mov     r4, r0, asr #21                 @ the cursor's cell
        ldr     r0, [r8, #28]
        mov     r5, r0, asr #21
        ldrb    r0, [r8, #77]
        cmp     r0, #17
        beq     1f
        cmp     r0, #18
        beq     5f
        b       9f
1:      mov     r6, #0                          @ how far left and up a unit may stand
2:      ldr     r3, =UNIT1
        mov     r2, #3
3:      ldr     r0, [r3, #24]
        sub     r0, r4, r0, asr #21
        cmp     r0, #0
        blt     4f
        cmp     r0, r6
        bgt     4f
        ldr     r0, [r3, #28]
        sub     r0, r5, r0, asr #21
        cmp     r0, #0
        blt     4f
        cmp     r0, r6
        bgt     4f
        str     r3, [r8, #96]                   @ selected
        mov     r0, #18
        strb    r0, [r8, #77]
        ldr     r0, [r3, #24]
        mov     r0, r0, asr #21
        ldr     r1, [r3, #28]
        mov     r1, r1, asr #21
        bl      pointer_mark_grid
        b       9f
4:      add     r3, r3, #0x140
        subs    r2, r2, #1
        bne     3b
        add     r6, r6, #1
        cmp     r6, #1
        ble     2b
        b       9f
5:      ldr     r3, [r8, #96]
        cmp     r3, #0
        beq     9f
        ldr     r0, [r3, #24]
        cmp     r4, r0, asr #21
        ldreq   r0, [r3, #28]
        cmpeq   r5, r0, asr #21
        beq     6f                              @ its own cell: it stays
        mov     r0, #704
        ldr     r1, =MAP_CELLS + 21
        mla     r1, r0, r4, r1
        mov     r0, #22
        mla     r1, r0, r5, r1
        ldrb    r0, [r1]
        tst     r0, #1
        beq     9f                              @ out of reach
        str     r3, [r9, #8]
        ldr     r0, [r8, #24]
        str     r0, [r9, #12]
        ldr     r0, [r8, #28]
        str     r0, [r9, #16]
6:      mov     r0, #0
        str     r0, [r8, #96]
        mov     r0, #17
        strb    r0, [r8, #77]
9:      pop     {r4-r7, lr}
        bx      lr

@ Marks the cells at most 2 steps from cell (r0, r1) reachable, and no
@ others, over the world's 16 x 12 cells.
pointer_mark_grid:
        push    {r4-r7, lr}
        ldr     r2, =REACH_CENTRE
        strb    r0, [r2]
        strb    r1, [r2, #1]
        ldr     r2, =REACH_RANGE
        mov     r3, #3
        strb    r3, [r2]
        ldr     r4, =MAP_CELLS + 21
        mov     r5, #0                          @ column
1:      mov     r6, #0                          @ row
2:      subs    r2, r5, r0
        rsblt   r2, r2, #0
        subs    r3, r6, r1
        rsblt   r3, r3, #0
        add     r2, r2, r3
        mov     r7, #22
        mla     r3, r7, r6, r4
        ldrb    r7, [r3]
        bic     r7, r7, #1
        cmp     r2, #2
        orrle   r7, r7, #1
        strb    r7, [r3]
        add     r6, r6, #1
        cmp     r6, #12
        blt     2b
        add     r4, r4, #704
        add     r5, r5, #1
        cmp     r5, #16
        blt     1b
        pop     {r4-r7, lr}
        bx      lr
        .ltorg

@ The cursor routine's loads of the cursor's position (Thumb): r0 = the
@ cursor; returns its integer x and y in r0 and r1.
        .org    0x11DDA
        .thumb
pointer_load_cursor:
        ldrh    r1, [r0, #26]                   @ 0x08011DDA
        mov     r2, r1
        nop
        ldrh    r1, [r0, #30]                   @ 0x08011DE0
        mov     r0, r2
        bx      lr
        .arm
        .align  2
        .ltorg
@ End of the pointer window.

@ 0x08018000-0x0801FFFF: the menus driven by the pointer (situations 16
@ and 17), with the game's own keys.
@ - 16: the battle menu (scene 2 over the battlefield, four items) opens:
@   `substate` goes 0, 1, 2, 8 frames each, then 4 (never 3, the game's
@   confirmation state), and only then does the menu take keys: Up and
@   Down move `selection` (wrapping), A confirms it, B goes back to the
@   battlefield, where A opens the menu again. Confirming the third item
@   ("Wait") opens the two-button confirmation (menu kind 2, code 3, texts
@   410, 219, 218; button 2 "Yes" on the left at x 80, button 1 "No" at
@   x 144, both at y 96): Left picks button 2, Right button 1, A answers
@   and B takes back; both return to the list.
@ - 17: scene 5's ring of four items: Up and Down move `selection` round
@   the ring, A confirms, B goes back to the battlefield, where A opens it
@   again.
@ The items are bars on BG0 where the pointer's hit tests expect them, on
@ a grey window: the selected one white, the others dark red, the
@ confirmed one marked orange at its left end. The menus' own state
@ (STATE + 0x60): +0x60 the confirmed item + 1 (0 none), +0x64
@ confirmations, +0x68 returns to the battlefield, +0x6C frames the menu
@ has been opening, +0x70 the scene seen last frame, +0x74 the situation
@ seen last frame, +0x78 the bar layout drawn (0 none), +0x7C the
@ confirmation's last answer (the button, 0 none).
        .org    0x18000
        .equ    MENUS_STATE,    STATE + 0x60
        .equ    MS_CONFIRMED,   0x00
        .equ    MS_CONFIRMS,    0x04
        .equ    MS_BACKOUTS,    0x08
        .equ    MS_OPENING,     0x0C
        .equ    MS_SCENE,       0x10
        .equ    MS_SITUATION,   0x14
        .equ    MS_DRAWN,       0x18
        .equ    MS_ANSWER,      0x1C
        .equ    MENUS_TILE,     320             @ BG0 tiles 320..479 are the bars'
        .equ    MENUS_TILES,    160
        .equ    MENU_INDEX,     0x0300484C

fixture_menus_frame:
        push    {r4-r8, lr}
        ldr     r8, =MENUS_STATE
        ldr     r0, =STATE
        ldr     r5, [r0, #12]                   @ the situation
        ldr     r1, [r8, #MS_SITUATION]
        cmp     r1, r5
        beq     1f
        str     r5, [r8, #MS_SITUATION]         @ a new situation: nothing confirmed yet
        cmp     r1, #16
        bleq    menus_list_again                @ leaving the menu: its list's fields back
        mov     r0, #0
        str     r0, [r8, #MS_ANSWER]
        str     r0, [r8, #MS_CONFIRMED]
        str     r0, [r8, #MS_CONFIRMS]
        str     r0, [r8, #MS_BACKOUTS]
        str     r0, [r8, #MS_OPENING]
        str     r0, [r8, #MS_SCENE]
1:      mov     r0, #0                          @ the bars to draw: none
        cmp     r5, #16
        bleq    menus_battle
        cmp     r5, #17
        bleq    menus_ring
        mov     r5, r0
        ldr     r0, [r8, #MS_DRAWN]             @ other bars were drawn: take them away
        cmp     r0, #0
        cmpne   r0, r5
        blne    clear_bars
        str     r5, [r8, #MS_DRAWN]
        cmp     r5, #0
        beq     9f
        mov     r0, r5
        ldr     r1, =SELECTION
        ldr     r1, [r1]
        ldr     r2, [r8, #MS_CONFIRMED]
        sub     r2, r2, #1
        ldr     r3, [r5, #32]                   @ the layout's drawing routine
        mov     lr, pc
        bx      r3
9:      pop     {r4-r8, lr}
        bx      lr

@ Situation 16: the battle menu. Returns r0 = the bars to draw (0 none).
menus_battle:
        push    {lr}
        ldr     r0, =SCENE
        ldr     r1, [r0]
        ldr     r2, [r8, #MS_SCENE]
        str     r1, [r8, #MS_SCENE]
        cmp     r1, #2
        beq     1f
        cmp     r1, #1                          @ on the battlefield A opens it again
        bne     8f
        tst     r7, #0x001
        movne   r1, #2
        strne   r1, [r0]
        strne   r1, [r0, #NEXT_SCENE - SCENE]
8:      mov     r0, #0
        pop     {lr}
        bx      lr
1:      cmp     r2, #2                          @ just opened: from substate 0
        movne   r3, #0
        strne   r3, [r0, #SUBSTATE - SCENE]
        strne   r3, [r8, #MS_OPENING]
        ldr     r3, [r0, #SUBSTATE - SCENE]
        cmp     r3, #4
        bhs     2f
        ldr     r12, [r8, #MS_OPENING]          @ opening: 0, 1, 2, 8 frames each, then 4
        add     r12, r12, #1                    @ (3 is the game's confirmation state)
        str     r12, [r8, #MS_OPENING]
        mov     r3, r12, lsr #3
        cmp     r3, #3
        movhs   r3, #4
        str     r3, [r0, #SUBSTATE - SCENE]
        b       7f
2:      ldr     r2, =SCENE_DATA
        ldrb    r3, [r2, #827]
        cmp     r3, #2
        bne     6f
        bl      menus_confirmation_keys
        b       7f
6:      ldr     r1, [r0, #SELECTION - SCENE]
        ldrb    r2, [r2, #822]                  @ the item count
        tst     r7, #0x040                      @ Up
        beq     3f
        subs    r1, r1, #1
        addlt   r1, r1, r2
3:      tst     r7, #0x080                      @ Down
        beq     4f
        add     r1, r1, #1
        cmp     r1, r2
        movhs   r1, #0
4:      str     r1, [r0, #SELECTION - SCENE]
        bl      menus_confirm_or_back
        cmp     r0, #0
        beq     8b
        tst     r7, #0x001                      @ "Wait" confirmed: are you sure?
        beq     7f
        cmp     r1, #2
        bleq    menus_open_confirmation
7:      ldr     r2, =SCENE_DATA
        ldrb    r3, [r2, #827]
        cmp     r3, #2
        ldreq   r0, =menus_button_layout
        ldrne   r0, =menus_battle_bars
        pop     {lr}
        bx      lr

@ The confirmation's keys: Left button 2, Right button 1, A answers, B
@ takes back; A and B return to the list on its third item.
menus_confirmation_keys:
        ldr     r1, [r0, #SELECTION - SCENE]
        tst     r7, #0x020
        movne   r1, #2
        tst     r7, #0x010
        movne   r1, #1
        str     r1, [r0, #SELECTION - SCENE]
        tst     r7, #0x001
        strne   r1, [r8, #MS_ANSWER]
        tst     r7, #0x003
        bxeq    lr
        mov     r1, #2
        str     r1, [r0, #SELECTION - SCENE]
@ The list's fields again (kind 0, four items, code 0, its texts).
menus_list_again:
        ldr     r2, =SCENE_DATA
        mov     r3, #0
        strb    r3, [r2, #827]
        strb    r3, [r2, #826]
        mov     r3, #4
        strb    r3, [r2, #822]
        add     r2, r2, #840
        ldr     r3, =400
        strh    r3, [r2]
        ldr     r3, =401
        strh    r3, [r2, #2]
        ldr     r3, =402
        strh    r3, [r2, #4]
        bx      lr

@ Turns the list into the two-button confirmation, button 1 selected.
menus_open_confirmation:
        ldr     r2, =SCENE_DATA
        mov     r3, #2
        strb    r3, [r2, #827]
        mov     r3, #3
        strb    r3, [r2, #822]
        strb    r3, [r2, #826]
        mov     r3, #144                        @ button 1 at (144, 96), button 2 at (80, 96)
        str     r3, [r2, #736]
        mov     r3, #96
        str     r3, [r2, #740]
        str     r3, [r2, #748]
        mov     r3, #80
        str     r3, [r2, #744]
        mov     r3, #0                          @ the question's line: 10 pixels
        str     r3, [r2, #728]
        mov     r3, #10
        str     r3, [r2, #732]
        add     r2, r2, #840
        ldr     r3, =410                        @ "End the turn?"
        strh    r3, [r2]
        ldr     r3, =219
        strh    r3, [r2, #2]
        ldr     r3, =218
        strh    r3, [r2, #4]
        mov     r3, #1
        str     r3, [r0, #SELECTION - SCENE]
        bx      lr

@ Situation 17: scene 5's ring of four. Returns r0 = the bars (0 none).
menus_ring:
        push    {lr}
        ldr     r0, =SCENE
        ldr     r1, [r0]
        cmp     r1, #5
        beq     1f
        cmp     r1, #1                          @ on the battlefield A opens it again
        bne     8f
        tst     r7, #0x001
        movne   r1, #5
        strne   r1, [r0]
        strne   r1, [r0, #NEXT_SCENE - SCENE]
8:      mov     r0, #0
        pop     {lr}
        bx      lr
1:      ldr     r1, [r0, #SELECTION - SCENE]
        tst     r7, #0x040                      @ Up
        addne   r1, r1, #3
        tst     r7, #0x080                      @ Down
        addne   r1, r1, #1
        and     r1, r1, #3
        str     r1, [r0, #SELECTION - SCENE]
        bl      menus_confirm_or_back
        cmp     r0, #0
        beq     8b
        ldr     r0, =menus_ring_bars
        pop     {lr}
        bx      lr

@ A confirms item r1, B goes back to the battlefield (r0 = 0 then, else
@ r0 is kept); r0 = SCENE.
menus_confirm_or_back:
        tst     r7, #0x001
        beq     1f
        add     r3, r1, #1
        str     r3, [r8, #MS_CONFIRMED]
        ldr     r3, [r8, #MS_CONFIRMS]
        add     r3, r3, #1
        str     r3, [r8, #MS_CONFIRMS]
1:      tst     r7, #0x002
        bxeq    lr
        mov     r1, #1
        str     r1, [r0]
        str     r1, [r0, #NEXT_SCENE - SCENE]
        mov     r1, #0
        str     r1, [r0, #SUBSTATE - SCENE]
        ldr     r3, [r8, #MS_BACKOUTS]
        add     r3, r3, #1
        str     r3, [r8, #MS_BACKOUTS]
        mov     r0, #0
        bx      lr

@ Bar layouts: first tile column, tile columns, first tile row, tile rows,
@ the picture row item 0's bar starts on, the pitch from item to item,
@ the bar's height, the items, the routine that draws them.
menus_battle_bars:                              @ x 24..87, item i on rows 40 + 10i .. 47 + 10i
        .word   3, 8, 5, 5, 40, 10, 8, 4, draw_bars
menus_ring_bars:                                @ x 64..183, item i on rows 70 + 16i .. 81 + 16i
        .word   8, 15, 8, 9, 70, 16, 12, 4, draw_bars
menus_button_layout:                            @ the window x 72..175, y 88..119
        .word   9, 13, 11, 4, 0, 0, 0, 0, draw_buttons

        .equ    BUTTON_TILE,    MENUS_TILE + MENUS_TILES - 3    @ grey, dark red, white
@ The two buttons on their window: button 2 at x 80..103, button 1 at
@ 144..167, both y 96..111; the selected one (r1) white.
draw_buttons:
        push    {r4-r6, lr}
        ldr     r0, =VRAM + 0x4000 + BUTTON_TILE * 32
        mov     r3, #8
        ldr     r5, =0x11111111
2:      str     r5, [r0], #4
        subs    r3, r3, #1
        bne     2b
        ldr     r5, =0x77777777
        mov     r3, #8
3:      str     r5, [r0], #4
        subs    r3, r3, #1
        bne     3b
        mvn     r5, #0
        mov     r3, #8
4:      str     r5, [r0], #4
        subs    r3, r3, #1
        bne     4b
        ldr     r0, =VRAM + 0xE000 + (11 * 32 + 9) * 2
        ldr     r2, =BUTTON_TILE | 0x1000
        mov     r4, #4
5:      mov     r5, #13
        mov     r6, r0
6:      strh    r2, [r6], #2
        subs    r5, r5, #1
        bne     6b
        add     r0, r0, #64
        subs    r4, r4, #1
        bne     5b
        cmp     r1, #2
        addeq   r2, r2, #2                      @ button 2
        addne   r2, r2, #1
        ldr     r0, =VRAM + 0xE000 + (12 * 32 + 10) * 2
        bl      draw_button
        ldr     r2, =BUTTON_TILE | 0x1000
        cmp     r1, #1
        addeq   r2, r2, #2                      @ button 1
        addne   r2, r2, #1
        ldr     r0, =VRAM + 0xE000 + (12 * 32 + 18) * 2
        bl      draw_button
        pop     {r4-r6, lr}
        bx      lr

@ Three by two map entries of tile r2 from entry r0.
draw_button:
        strh    r2, [r0]
        strh    r2, [r0, #2]
        strh    r2, [r0, #4]
        strh    r2, [r0, #64]
        strh    r2, [r0, #66]
        strh    r2, [r0, #68]
        bx      lr

@ Draws the bars of layout r0 on BG0 (each cell its own tile, palette bank
@ 1): item r1 white (colour 15), the others dark red (7), item r2 with an
@ orange (12) first tile, on the menu window's grey (1).
draw_bars:
        push    {r4-r11, lr}
        mov     r11, r0
        mov     r9, r1
        mov     r10, r2
        ldr     r0, [r11, #8]                   @ the map entries
        ldr     r1, [r11]
        add     r0, r1, r0, lsl #5
        ldr     r1, =VRAM + 0xE000
        add     r0, r1, r0, lsl #1
        ldr     r2, =MENUS_TILE | 0x1000
        ldr     r3, [r11, #12]
1:      ldr     r12, [r11, #4]
        mov     r1, r0
2:      strh    r2, [r1], #2
        add     r2, r2, #1
        subs    r12, r12, #1
        bne     2b
        add     r0, r0, #64
        subs    r3, r3, #1
        bne     1b
        mov     r4, #0                          @ the pixel row in the area
        ldr     r5, [r11, #12]
        mov     r5, r5, lsl #3
3:      ldr     r0, [r11, #8]
        add     r0, r4, r0, lsl #3              @ its picture row
        ldr     r1, [r11, #16]
        subs    r0, r0, r1                      @ rows below item 0's top
        mov     r6, #1                          @ colour: the menu's window
        mvn     r7, #0                          @ item: none
        blt     5f
        ldr     r1, [r11, #20]
        mov     r7, #0
4:      cmp     r0, r1
        subge   r0, r0, r1
        addge   r7, r7, #1
        bge     4b
        ldr     r1, [r11, #28]
        cmp     r7, r1
        bge     5f
        ldr     r1, [r11, #24]
        cmp     r0, r1
        bge     5f
        cmp     r7, r9
        moveq   r6, #15
        movne   r6, #7
5:      ldr     r1, =0x11111111
        mul     r8, r6, r1                      @ the row's word
        mov     r2, r8
        cmp     r6, #1
        beq     6f
        cmp     r7, r10
        ldreq   r2, =0xCCCCCCCC
6:      mov     r0, r4, lsr #3
        ldr     r1, [r11, #4]
        mul     r3, r0, r1
        add     r3, r3, #MENUS_TILE
        ldr     r0, =VRAM + 0x4000
        add     r0, r0, r3, lsl #5
        and     r3, r4, #7
        add     r0, r0, r3, lsl #2
        str     r2, [r0], #32
        subs    r12, r1, #1
7:      beq     8f
        str     r8, [r0], #32
        subs    r12, r12, #1
        b       7b
8:      add     r4, r4, #1
        cmp     r4, r5
        blt     3b
        pop     {r4-r11, lr}
        bx      lr

@ Takes the bars of layout r0 away: the map entries of its cells that
@ still show a bar tile.
clear_bars:
        push    {r4, r5}
        ldr     r1, [r0, #8]
        ldr     r2, [r0]
        add     r1, r2, r1, lsl #5
        ldr     r2, =VRAM + 0xE000
        add     r1, r2, r1, lsl #1
        ldr     r2, [r0, #12]
        mov     r5, #0
1:      ldr     r3, [r0, #4]
        mov     r12, r1
2:      ldrh    r4, [r12]
        mov     r4, r4, lsl #22                 @ the tile number
        mov     r4, r4, lsr #22
        sub     r4, r4, #MENUS_TILE
        cmp     r4, #MENUS_TILES
        strloh  r5, [r12]
        add     r12, r12, #2
        subs    r3, r3, #1
        bne     2b
        add     r1, r1, #64
        subs    r2, r2, #1
        bne     1b
        pop     {r4, r5}
        bx      lr

        .ltorg
@ End of the pointer-menus window.

@ 0x08020000-0x0803FFFF: native fast paths (the path search at
@ 0x0802D51C, the tile decoder copied to IWRAM 0x03003B00).
        .org    0x20000
@ The tile decoder (ARM, 203 words run from IWRAM 0x03003B00), written
@ with only the forms the native decoder supports. r0 = the source: a word
@ with the number of tiles, then each tile's header word (mode in bits
@ 0-7, colour in bits 8-11) and data: mode 0 raw (8 row words), mode 1 a
@ fill of the colour with colour + 1 moving one column a row, mode 2 two
@ bits a pixel added to the colour (8 halfword rows). r1 = the destination
@ (VRAM), r2 = a record in EWRAM (+0 the sum of the rows, +4 the tile
@ count, +6 the last mode, +8 the sum's carries, +12 the sum's parity,
@ +13 the last mode again, +14 the carries' low half), r3 = a colour
@ xored into every pixel. Returns r0 and r1 past what was read and
@ written.
        .arm
        .align  2
fp_decoder:
        push    {r4-r10, lr}
        mov     r10, r2
        and     r3, r3, #15
        orr     r3, r3, r3, lsl #4
        orr     r3, r3, r3, lsl #8
        orr     r3, r3, r3, lsl #16             @ the colour in every pixel
        mov     r8, #0
        mov     r9, #0
        ldr     r7, [r0], #4
        strh    r7, [r10, #4]
1:      subs    r7, r7, #1
        bmi     5f
        ldr     r4, [r0], #4                    @ the tile's header
        strb    r4, [r10, #6]
        and     r5, r4, #0xFF
        cmp     r5, #1
        beq     3f
        cmp     r5, #2
        beq     4f
        bl      fp_dec_raw
        b       1b
3:      bl      fp_dec_fill
        b       1b
4:      bl      fp_dec_2bpp
        b       1b
5:      ldr     r12, fp_dec_salt
        eor     r8, r8, r12
        str     r8, [r10]
        mov     r4, #8
        str     r9, [r10, r4]
        ldr     r5, [r10, #0]!
        tst     r5, #1
        movne   r5, #1
        moveq   r5, #0
        strb    r5, [r10, #12]
        ldrb    r5, [r10, #6]
        rsb     r6, r5, #2
        mov     r6, r8, lsr r6
        add     r6, r6, r5
        strb    r5, [r10, #13]
        ldrh    r4, [r10, r4]
        strh    r4, [r10, #14]
        pop     {r4-r10, lr}
        bx      lr

@ Mode 0: eight row words as they are.
fp_dec_raw:
        push    {r4, lr}                        @ two registers: one would be a str
        mov     r4, #8
1:      ldr     r6, [r0], #4
        bl      fp_dec_row
        subs    r4, r4, #1
        bne     1b
        pop     {r4, lr}
        bx      lr

@ Mode 1: the colour, with colour + 1 in column y of row y.
fp_dec_fill:
        push    {r4, r5, lr}
        mov     r4, r4, lsr #8
        and     r4, r4, #15
        add     r5, r4, #1
        and     r5, r5, #15
        orr     r4, r4, r4, lsl #4
        orr     r4, r4, r4, lsl #8
        orr     r4, r4, r4, lsl #16
        orr     r5, r5, r5, lsl #4
        orr     r5, r5, r5, lsl #8
        orr     r5, r5, r5, lsl #16
        eor     r5, r5, r4
        mov     r12, #0
1:      mov     r2, #15
        mov     r2, r2, lsl r12
        and     r2, r2, r5
        eor     r6, r4, r2
        bl      fp_dec_row
        add     r12, r12, #4
        cmp     r12, #32
        blt     1b
        pop     {r4, r5, lr}
        bx      lr

@ Mode 2: eight halfword rows of two-bit pixels added to the colour.
fp_dec_2bpp:
        push    {r4, r5, lr}
        mov     r4, r4, lsr #8
        and     r4, r4, #15
        mov     r5, #8
1:      ldrh    r2, [r0], #2
        mov     r6, #0
        mov     r12, #28
2:      mov     lr, r2, lsr #14
        and     lr, lr, #3
        add     lr, lr, r4
        and     lr, lr, #15
        orr     r6, r6, lr, lsl r12
        mov     r2, r2, lsl #2
        subs    r12, r12, #4
        bpl     2b
        bl      fp_dec_row
        subs    r5, r5, #1
        bne     1b
        pop     {r4, r5, lr}
        bx      lr

@ One row: the colour xored in, stored, summed with its carries.
fp_dec_row:
        eor     r6, r6, r3
        str     r6, [r1], #4
        adds    r8, r8, r6
        adc     r9, r9, #0
        bx      lr
fp_dec_salt:
        .word   0x9E3779B9
        .space  812 - (. - fp_decoder)
fp_decoder_end:

@ What the decoder decodes: eight tiles of the three modes.
        .align  2
fp_tile_source:
        .word   8
        .word   0x0000                          @ raw: a diagonal of colours 1-8
        .word   0x00000001, 0x00000020, 0x00000300, 0x00004000
        .word   0x00050000, 0x00600000, 0x07000000, 0x80000000
        .word   0x0301                          @ fill, colour 3
        .word   0x0502                          @ two bits a pixel on colour 5
        .hword  0x0000, 0x5555, 0xAAAA, 0xFFFF, 0x1B1B, 0xE4E4, 0x3333, 0xCCCC
        .word   0x0901                          @ fill, colour 9
        .word   0x0000                          @ raw: stripes
        .word   0x11111111, 0x22222222, 0x33333333, 0x44444444
        .word   0x55555555, 0x66666666, 0x77777777, 0x88888888
        .word   0x0C02                          @ two bits a pixel on colour 12
        .hword  0x0123, 0x4567, 0x89AB, 0xCDEF, 0xFEDC, 0xBA98, 0x7654, 0x3210
        .word   0x0F01                          @ fill, colour 15 (16 wraps to 0)
        .word   0x0102                          @ two bits a pixel on colour 1
        .hword  0xF00F, 0x0FF0, 0x00FF, 0xFF00, 0x0F0F, 0xF0F0, 0x5A5A, 0xA5A5

@ The path search's grid: 16 x 12 cells, non-zero is a wall.
fp_grid:
        .byte   1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1
        .byte   1,0,0,0,0,1,0,0,0,0,0,0,1,0,0,1
        .byte   1,0,1,1,0,1,0,1,1,1,1,0,1,0,1,1
        .byte   1,0,1,0,0,0,0,0,0,0,1,0,0,0,0,1
        .byte   1,0,1,0,1,1,1,1,1,0,1,1,1,1,0,1
        .byte   1,0,0,0,1,0,0,0,1,0,0,0,0,1,0,1
        .byte   1,1,1,0,1,0,1,0,1,1,1,1,0,1,0,1
        .byte   1,0,0,0,0,0,1,0,0,0,0,1,0,0,0,1
        .byte   1,0,1,1,1,1,1,1,1,1,0,1,0,1,1,1
        .byte   1,0,0,0,0,0,0,0,0,1,0,0,0,1,0,1
        .byte   1,0,1,1,1,1,1,1,0,0,0,1,0,0,0,1
        .byte   1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1

@ The path search (Thumb, System mode): r0 = the grid (16 x 12 bytes,
@ non-zero a wall), r1 = the start cell, r2 = the goal cell, r3 = a work
@ area in EWRAM (the distance of every cell, 0xFF out of reach, then the
@ queue of cells as halfwords from + 256). Breadth first from the start
@ over the four neighbours. Returns r0 = the goal's distance (0xFF when
@ out of reach).
        .org    0x2D51C
        .thumb
fp_path_search:
        push    {r4-r7, lr}
        mov     r4, r8
        mov     r5, r9
        push    {r4, r5}
        mov     r8, r2                          @ the goal
        mov     r4, #0xFF
        mov     r5, #192
1:      sub     r5, #1
        strb    r4, [r3, r5]
        bne     1b
        mov     r2, r3
        add     r2, #255
        add     r2, #1                          @ the queue
        mov     r4, #0
        strb    r4, [r3, r1]
        strh    r1, [r2]
        mov     r6, #0                          @ its head
        mov     r7, #1                          @ and tail
2:      cmp     r6, r7
        beq     6f
        lsl     r4, r6, #1
        ldrh    r1, [r2, r4]
        add     r6, #1
        ldrb    r5, [r3, r1]
        add     r5, #1
        mov     r9, r5                          @ the neighbours' distance
        mov     r4, #15
        and     r4, r1
        beq     3f
        sub     r4, r1, #1                      @ left
        bl      fp_visit
3:      mov     r4, #15
        and     r4, r1
        cmp     r4, #15
        beq     4f
        add     r4, r1, #1                      @ right
        bl      fp_visit
4:      cmp     r1, #16
        blo     5f
        mov     r4, r1
        sub     r4, #16                         @ up
        bl      fp_visit
5:      cmp     r1, #176
        bhs     2b
        mov     r4, r1
        add     r4, #16                         @ down
        bl      fp_visit
        b       2b
6:      mov     r4, r8
        ldrb    r0, [r3, r4]
        pop     {r4, r5}
        mov     r8, r4
        mov     r9, r5
        pop     {r4-r7}
        pop     {r3}
        bx      r3

@ Cell r4, when open and not reached yet, gets distance r9 and joins the
@ queue (r2, tail r7).
fp_visit:
        ldrb    r5, [r0, r4]
        cmp     r5, #0
        bne     1f
        ldrb    r5, [r3, r4]
        cmp     r5, #0xFF
        bne     1f
        mov     r5, r9
        strb    r5, [r3, r4]
        lsl     r5, r7, #1
        strh    r4, [r2, r5]
        add     r7, #1
1:      bx      lr
        .arm
        .align  2
        .ltorg
@ End of the fast-path window at 0x08020000.

@ ---------------------------------------------------------------------
@ Data from 0x08040000 on.
@ ---------------------------------------------------------------------
        .org    0x40000

@ 8-bit tiles: 0 empty, t = 1..7 diagonal stripes of colours 16t..16t+7.
tiles8:
        .set    t, 0
        .rept   8
        .set    y, 0
        .rept   8
        .set    x, 0
        .rept   8
        .if     t == 0
        .byte   0
        .else
        .byte   16 * t + ((x + y + t) & 7)
        .endif
        .set    x, x + 1
        .endr
        .set    y, y + 1
        .endr
        .set    t, t + 1
        .endr
tiles8_end:

@ 4-bit pixel of tile t at (x, y): a checker of colours t and t + 5 with
@ every fourth diagonal transparent; tile 6 is solid colour 1 (the HUD).
        .macro  pixel4 t, x, y
        .if     \t == 6
        .set    p, 1
        .elseif \t == 0 || ((\x + \y) & 3) == 0
        .set    p, 0
        .elseif ((\x ^ \y) & 1) == 1
        .set    p, \t
        .else
        .set    p, \t + 5
        .endif
        .endm

        .macro  tile4_bytes reversed
        .set    t, 0
        .rept   7
        .set    y, 0
        .rept   8
        .set    x, 0
        .rept   4
        pixel4  t, 2 * x, y
        .set    lo, p
        pixel4  t, 2 * x + 1, y
        .set    b, lo | (p << 4)
        .if     \reversed
        .byte   ((b & 1) << 7) | ((b & 2) << 5) | ((b & 4) << 3) | ((b & 8) << 1) | ((b & 16) >> 1) | ((b & 32) >> 3) | ((b & 64) >> 5) | ((b & 128) >> 7)
        .else
        .byte   b
        .endif
        .set    x, x + 1
        .endr
        .set    y, y + 1
        .endr
        .set    t, t + 1
        .endr
        .endm

tiles4:
        tile4_bytes 0
tiles4_end:

@ The same tiles Huffman-coded: every byte one 8-bit code (lengths 1-7
@ unused, 255 codes of length 8, one of length 9), codes read most
@ significant bit first from a stream read least significant bit first,
@ so each stream byte is its pixel byte reversed.
huffman_stream:
        tile4_bytes 1
        .align  2
huffman_starts:
        .set    t, 0
        .rept   7
        .word   (huffman_stream - _start) * 8 + t * 256   @ bit offsets from the start of ROM
        .set    t, t + 1
        .endr
huffman_table:
        .byte   0, 0, 0, 0, 0, 0, 0, 255, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0   @ codes of each length
        .byte   0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0   @ first symbol of each length
        .set    s, 0
        .rept   256
        .byte   s
        .set    s, s + 1
        .endr
        .align  2

@ Metatile maps (16 x 12 metatile numbers each).
        .macro  metatile_map a, b, m
        .set    my, 0
        .rept   MAP_MT_H
        .set    mx, 0
        .rept   MAP_MT_W
        .hword  (mx * \a + my * \b) % \m
        .set    mx, mx + 1
        .endr
        .set    my, my + 1
        .endr
        .endm
map1:   metatile_map 3, 5, 8
map2:   metatile_map 1, 2, 8
map3:   metatile_map 1, 3, 7

@ Definitions: 16 tile entries per metatile (4 x 4 tiles, rows first).
@ BG1: 8-bit terrain with holes (tile 0) and flipped tiles.
defs1:
        .set    m, 0
        .rept   8
        .set    i, 0
        .rept   16
        .hword  ((m * 3 + i) % 8) | (((i >> 2) & 3) << 10)
        .set    i, i + 1
        .endr
        .set    m, m + 1
        .endr
attrs1: .fill   8 * 16, 1, 1
@ BG2: a few 4-bit features per metatile in palette banks 0-2, flipped on
@ odd entries.
defs2:
        .set    m, 0
        .rept   8
        .set    i, 0
        .rept   16
        .if     i == 5 || i == 10 || (m == 3 && i == 0)
        .hword  ((m % 5) + 1) | ((i & 1) << 10) | ((i & 2) << 10) | ((m % 3) << 12)
        .else
        .hword  0
        .endif
        .set    i, i + 1
        .endr
        .set    m, m + 1
        .endr
attrs2: .fill   8 * 16, 1, 2
@ BG3: opaque 8-bit ground under everything.
defs3:
        .set    m, 0
        .rept   8
        .set    i, 0
        .rept   16
        .hword  (m % 7) + 1
        .set    i, i + 1
        .endr
        .set    m, m + 1
        .endr
attrs3: .fill   8 * 16, 1, 3
        .align  2

@ Sprite tiles (4-bit, 1D) in VRAM: a red unit (tiles 0-3), a blue unit
@ (4-7) and the white cursor frame (8-11); the blue ones raw here, since
@ the game layer gets them LZ77-coded.
blue_tiles:
        .fill   4 * 8, 4, 0x22222222

@ What the game layer draws the actors from: one 16 x 16 cell at the
@ actor's position (shape square, size 1, tile 0, priority 1, bank 0) ...
frame_16x16:
        .byte   1, 0, 0, 0
        .byte   0, 0, 0, 1
        .hword  0
        .byte   1 << 2, 0
@ ... and the graphics of the sprite tiles above: header word (format in
@ the low byte, size above), stored or LZ77-coded.
red_graphics:
        .word   (128 << 8) | 0
        .fill   4 * 8, 4, 0x11111111
blue_graphics:
        .word   (128 << 8) | 16
        .byte   0x7F, 0x22                      @ a literal, then seven copies of 18 bytes at distance 1
        .rept   7
        .byte   0xF0, 0x00
        .endr
        .byte   0x00, 0x22                      @ the last literal
        .align  2
cursor_graphics:
        .word   (128 << 8) | 0
        .rept   4
        .word   0x33333333, 0x00000003, 0x00000003, 0x00000003
        .word   0x00000003, 0x00000003, 0x00000003, 0x00000003
        .endr

@ ---------------------------------------------------------------------
@ What the HD panels read.

        .macro  poke width, address, value
        .word   \width, \address, \value
        .endm

@ The base of every situation: the battlefield, player 0 with commander
@ unit 2, spirit 12 and turn points 3, current unit 1, the cursor at
@ (120, 90) having selected unit 1.
        .align  2
base_pokes:
        poke    4, SCENE, 1
        poke    4, NEXT_SCENE, 1
        poke    4, UNDERLYING, 1
        poke    4, SUBSTATE, 0
        poke    4, SELECTION, 0
        poke    1, 0x03003A9C, 0                @ player 0's commander index
        poke    2, 0x03003434, 6                @ commander value of commander 0
        poke    1, 0x0300352A, 0                @ free move off
        poke    1, 0x03003531, 1                @ the panel's side: good
        poke    1, 0x03003413, 0                @ group bits of commander 0, side 1 (onslaught)
        poke    2, 0x0300351A, 0                @ turn counter
        poke    4, 0x03004820, 0                @ battle mode
        poke    1, 0x03003530, 0xFF             @ acting commander: none
        poke    2, 0x03003522, 12               @ spirit points of player 0
        poke    2, 0x03003526, 3                @ turn points of player 0
        poke    1, 0x030048F6, 0                @ roster leader of side 0: character 0
        poke    1, 0x030048FE, 0xFF             @ side 1: none
        poke    4, 0x03007590, SLOTS_SIDE0
        poke    4, 0x03007594, SLOTS_SIDE1
        poke    1, 0x03003408, 1                @ bow terrain modifier, group 0, side 1
        poke    1, 0x030033FF, 0xFF             @ foot terrain modifier, group 0, side 0: -1
        poke    4, NAME_BITS, (names - _start) * 8 + 0x40000000
        poke    4, NAME_TABLE, name_offsets - 1400
        poke    4, NAME_TREE, name_tree
        poke    4, MAP_RECORD_PTR, MAP_RECORD
        poke    4, SCENE_DATA + 24, 0           @ no engagement
        poke    4, SCENE_DATA + 28, 0
        poke    4, SCENE_DATA + 156, UNIT1      @ player 0's current unit
        poke    4, SCENE_DATA + 160, UNIT2      @ player 0's commander
        poke    4, SCENE_DATA + 360, 0
        poke    1, SCENE_DATA + 374, 0          @ commander panel status
        poke    1, SCENE_DATA + 1133, 1         @ side bonus level
        poke    2, UNIT1 + 10, 2                @ characters, health, stat adjustments
        poke    1, UNIT1 + 135, 25
        poke    1, UNIT1 + 139, 1
        poke    2, UNIT2 + 10, 1
        poke    1, UNIT2 + 135, 33
        poke    1, UNIT2 + 130, 1
        poke    2, UNIT3 + 10, 0
        poke    1, UNIT3 + 135, 0xFC            @ -4: shown as 0
        poke    4, ACTORS + 96, UNIT1           @ the cursor: unit 1 selected, at (120, 90)
        poke    4, ACTORS + 24, 120 << 16
        poke    4, ACTORS + 28, 90 << 16
        poke    4, ACTORS + 32, 120 << 16
        poke    4, ACTORS + 36, 90 << 16
        poke    4, MAP_RECORD, MAP_COLUMNS
        poke    4, MAP_RECORD + 12, 32
        poke    4, MAP_RECORD + 16, 22
        poke    2, MAP_RECORD + 24, 32
        poke    1, MAP_RECORD + 26, 16
        poke    2, SLOTS_SIDE0 + 80 + 2, 5      @ side 0, slot 2 (character 2): health +5,
        poke    1, SLOTS_SIDE0 + 80 + 6, 1      @ sword +1, foot +2, weapon +2
        poke    1, SLOTS_SIDE0 + 80 + 10, 2
        poke    1, SLOTS_SIDE0 + 80 + 22, 2
        .word   0

situations:
        .word   situation_base, situation_cursor_on_unit, situation_cursor_on_tile
        .word   situation_engagement, situation_good_side, situation_evil_side
        .word   situation_free_move, situation_rally, situation_disorder, situation_onslaught
        .word   situation_command_menu, situation_ability_menu, situation_prompt, situation_kind4_menu
        .word   situation_base                  @ 14: the HD portraits (drawn by portrait_gallery)
        .word   pointer_situation               @ 15: the pointer on the battlefield
        .word   menus_situation_battle          @ 16: the battle menu driven by the pointer
        .word   menus_situation_ring            @ 17: scene 5's ring driven by the pointer
        .word   situation_markers               @ 18: flickering markers
        .word   fp_situation_pokes              @ 19: the native fast paths at work

situation_base:
        .word   0
situation_cursor_on_unit:
        poke    4, ACTORS + 96, 0
        poke    4, ACTORS + 24, 200 << 16       @ unit 2's tile
        poke    4, ACTORS + 28, 96 << 16
        poke    4, ACTORS + 32, 200 << 16
        poke    4, ACTORS + 36, 96 << 16
        .word   0
situation_cursor_on_tile:
        poke    4, ACTORS + 96, 0
        .word   0
situation_engagement:
        poke    4, SCENE_DATA + 24, UNIT1
        poke    4, SCENE_DATA + 28, UNIT2
        .word   0
situation_good_side:
        poke    4, SCENE_DATA + 160, 0
        .word   0
situation_evil_side:
        poke    4, SCENE_DATA + 160, 0
        poke    1, 0x03003531, 0
        .word   0
situation_free_move:
        poke    1, 0x0300352A, 1
        .word   0
situation_rally:
        poke    2, 0x0300351A, 8
        poke    1, 0x03003530, 0
        poke    1, SCENE_DATA + 374, 1
        .word   0
situation_disorder:
        poke    2, 0x0300351A, 8
        poke    1, 0x03003530, 0
        poke    1, SCENE_DATA + 374, 4
        poke    2, 0x03003434, 0
        .word   0
situation_onslaught:
        poke    1, 0x03003413, 2
        .word   0

        .macro  menu_scene kind, count, current, x, y, width, height
        poke    4, SCENE, 2
        poke    4, NEXT_SCENE, 2
        poke    1, SCENE_DATA + 827, \kind
        poke    1, SCENE_DATA + 822, \count
        poke    1, SCENE_DATA + 828, \current
        poke    1, SCENE_DATA + 823, \x
        poke    1, SCENE_DATA + 824, \y
        poke    1, SCENE_DATA + 720, \width
        poke    1, SCENE_DATA + 721, \height
        .endm
        .macro  menu_item i, text, flag
        poke    2, SCENE_DATA + 840 + 2 * \i, \text
        poke    1, SCENE_DATA + 862 + \i, \flag
        .endm
@ 18: the two effect actors after unit 3 (see the markers window).
        .macro  marker_actor at, next, x, y, frame, routine, group
        poke    4, \at, \next
        poke    1, \at + 8, 15                 @ kind 15
        poke    4, \at + 12, 0x80000000
        poke    4, \at + 24, \x << 16
        poke    4, \at + 28, \y << 16
        poke    4, \at + 32, \x << 16
        poke    4, \at + 36, \y << 16
        poke    4, \at + 48, \frame
        poke    4, \at + 52, marker_graphics
        poke    2, \at + 56, MARKER_TILE
        poke    1, \at + 58, \group
        poke    4, \at + 280, \routine
        poke    1, \at + 316, 2                @ active
        poke    1, \at + 317, 0x20             @ blended when display blending is on
        .endm
situation_markers:
        poke    4, CAMERA_X, 96                 @ the start's camera: both markers on screen
        poke    4, CAMERA_Y, 64                 @ (the pointer's situations move it)
        poke    4, UNIT3, MARKER_A
        marker_actor MARKER_A, MARKER_B, MARKER_A_X, MARKER_A_Y, marker_frame_ring, 0x0804ED2C, 0
        marker_actor MARKER_B, 0, MARKER_B_X, MARKER_B_Y, marker_frame_turned, 0x080501F0, MARKER_GROUP
        .word   0
situation_command_menu:
        menu_scene 0, 3, 1, 2, 3, 10, 5
        menu_item 0, 400, 0
        menu_item 1, 401, 0
        menu_item 2, 402, 1
        poke    4, SELECTION, 1
        .word   0
situation_ability_menu:
        menu_scene 2, 3, 0, 1, 2, 14, 6
        menu_item 0, 403, 0
        menu_item 1, 404, 0
        menu_item 2, 405, 1
        poke    4, SCENE_DATA + 728, 8          @ item heights: 12, 12, 16
        poke    4, SCENE_DATA + 732, 4
        poke    4, SCENE_DATA + 736, 8
        poke    4, SCENE_DATA + 740, 4
        poke    4, SCENE_DATA + 744, 12
        poke    4, SCENE_DATA + 748, 4
        .word   0
situation_prompt:
        menu_scene 3, 2, 1, 4, 8, 20, 3
        menu_item 0, 410, 0
        menu_item 1, 867, 0
        .word   0
situation_kind4_menu:
        menu_scene 4, 3, 0, 4, 8, 20, 3
        menu_item 0, 406, 0
        menu_item 1, 401, 0
        menu_item 2, 402, 0
        .word   0
@ The menus driven by the pointer (their code is in the window at
@ 0x08018000): 16 the battle menu at cell (2, 4), 10 cells wide, four
@ items, opening from substate 0; 17 scene 5's ring of four.
menus_situation_battle:
        menu_scene 0, 4, 0, 2, 4, 10, 7
        menu_item 0, 400, 0
        menu_item 1, 401, 0
        menu_item 2, 402, 0
        menu_item 3, 406, 0
        poke    1, SCENE_DATA + 826, 0          @ menu code: a plain list
        poke    4, MENU_INDEX, 0
        .word   0
menus_situation_ring:
        poke    4, SCENE, 5
        poke    4, NEXT_SCENE, 5
        .word   0
@ 19: the native fast paths: the decoder copied to IWRAM again, the AI's
@ list 0 of five nodes (keys 10 to 50), list 1 empty.
fp_situation_pokes:
        poke    4, FP_STATE, 0
        poke    4, FP_AI_HEADS, FP_AI_NODES
        poke    4, FP_AI_HEADS + 8, 0
        .set    n, 0
        .rept   5
        .if     n < 4
        poke    4, FP_AI_NODES + 16 * n, FP_AI_NODES + 16 * (n + 1)
        .else
        poke    4, FP_AI_NODES + 16 * n, 0
        .endif
        poke    2, FP_AI_NODES + 16 * n + 8, 10 * (n + 1)
        .set    n, n + 1
        .endr
        .word   0
@ 15: the cursor free on cell (3, 3), nothing selected, nothing moving.
pointer_situation:
        poke    1, ACTORS + 77, 17
        poke    4, ACTORS + 96, 0
        poke    1, ACTORS + 140, 0
        poke    4, ACTORS + 24, 112 << 16
        poke    4, ACTORS + 28, 119 << 16
        poke    4, ACTORS + 32, 112 << 16
        poke    4, ACTORS + 36, 119 << 16
        poke    1, 0x03004230, 0
        poke    4, STATE + 0x48, 0
        .word   0

@ Unit names, Huffman-coded with a tree of 255 nodes that spells out each
@ character's 8 bits, most significant first: node 256 + k has the
@ children 2k + 1 and 2k + 2 of a complete tree, whose last 256 places are
@ the characters. Read least significant bit first, each stored byte is
@ the character with its bits reversed.
        .macro  huffman_chars c:vararg
        .irp    v, \c
        .byte   ((\v & 1) << 7) | ((\v & 2) << 5) | ((\v & 4) << 3) | ((\v & 8) << 1) | ((\v & 16) >> 1) | ((\v & 32) >> 3) | ((\v & 64) >> 5) | ((\v & 128) >> 7)
        .endr
        .endm
names:
name_brakka:
        huffman_chars 66, 114, 97, 107, 107, 97, 0              @ "Brakka"
name_teodric:
        huffman_chars 84, 101, 111, 100, 114, 105, 99, 0        @ "Teodric"
name_ilsa:
        huffman_chars 73, 108, 115, 97, 0                       @ "Ilsa"
name_corvane:
        huffman_chars 67, 111, 114, 118, 97, 110, 101, 0        @ "Corvane"
        .align  2
name_tree:
        .set    k, 0
        .rept   255
        .set    b, 0
        .rept   2
        .set    c, 2 * k + 1 + b
        .if     c < 255
        .hword  256 + c
        .else
        .hword  c - 255
        .endif
        .set    b, b + 1
        .endr
        .set    k, k + 1
        .endr
@ Bit offsets of the names from NAME_BITS: kind 6 (32 characters), then
@ kind 5 (36).
name_offsets:
        .word   (name_ilsa - names) * 8, (name_corvane - names) * 8
        .fill   30, 4, 0
        .word   (name_brakka - names) * 8, 0, (name_teodric - names) * 8
        .fill   33, 4, 0

@ Character records (16 bytes): base health, -, bow (+8), sword (+9),
@ foot (+10), equipment item (+12, 255 none).
        .macro  character health, bow, sword, foot, item
        .byte   \health, 0, 0, 0, 0, 0, 0, 0, \bow, \sword, \foot, 0, \item, 0, 0, 0
        .endm
stats_kind5:
        character 20, 0, 4, 3, 255
        character 18, 0, 3, 3, 255
        character 30, 2, 5, 4, 3
stats_kind6:
        character 25, 0, 3, 1, 255
        character 40, 3, 6, 2, 255
@ Roster lists, 8 character indexes per side.
roster_side0:
        .byte   5, 2, 7, 9, 9, 9, 9, 9
roster_side1:
        .byte   1, 0, 9, 9, 9, 9, 9, 9
@ Equipment item flags, 8 bytes per item: bit 0 of +3 set means no slot
@ record.
item_flags_side0:
        .fill   4 * 8, 1, 0
item_flags_side1:
        .fill   4 * 8, 1, 1

@ Portrait tiles: 0 colour 1; 1 colours 2 (left) and 3 (right); 2 rows
@ of colours 4 and 5; 3 colour 6.
        .macro  portrait_tiles
        .fill   32, 1, 0x11
        .rept   8
        .byte   0x22, 0x22, 0x33, 0x33
        .endr
        .rept   4
        .byte   0x44, 0x44, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55
        .endr
        .fill   32, 1, 0x66
        .endm
@ The same, run-length coded.
        .macro  portrait_runs
        .byte   0x30, 128, 0, 0
        .byte   0x80 | 29, 0x11
        .byte   31
        .rept   8
        .byte   0x22, 0x22, 0x33, 0x33
        .endr
        .byte   31
        .rept   4
        .byte   0x44, 0x44, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55
        .endr
        .byte   0x80 | 29, 0x66
        .endm
@ Tile map entries: tile i mod 4, every second one flipped horizontally,
@ every third vertically.
        .macro  portrait_map cells
        .set    i, 0
        .rept   \cells
        .hword  (i % 4) | ((i % 2) << 10) | (((i % 3) == 2) << 11)
        .set    i, i + 1
        .endr
        .endm
        .macro  portrait_header storage, grid
        .byte   \storage, 0
        .hword  0x0000, 0x001F, 0x03E0, 0x7C00, 0x7FFF, 0x4210, 0x03FF, 0x7C1F
        .hword  0, 0, 0, 0, 0, 0, 0, 0
        .hword  \grid, \grid
        portrait_map \grid * \grid
        .endm
        .align  2
portrait_raw40:
        portrait_header 26, 5
        .hword  0, 128                          @ padding, tile bytes
        portrait_tiles
        .align  2
portrait_rle40:
        portrait_header 58, 5
        .hword  0, 74
        portrait_runs
        .align  2
portrait_raw32:
        portrait_header 26, 4
        .hword  128
        portrait_tiles
        .align  2
portrait_rle32:
        portrait_header 58, 4
        .hword  74
        portrait_runs

@ ---------------------------------------------------------------------
@ HD portraits
@
@ Every character of kinds 5 (36) and 6 (32) has a portrait record; the
@ first three of kind 5 and the first two of kind 6 keep the portraits
@ above, the others get one of their own per key (key = character for
@ kind 6, 32 + character for kind 5): a palette of the key's own colours
@ (colour 1 dark and unique to the key, 2..15 bright), a tile map of the
@ four shared tiles below with flips, stored raw for even keys and
@ run-length coded for odd ones. Key K's 40 x 40 resource is at
@ hd_portrait_data + 512 K, its 32 x 32 one 256 bytes further.
@
@ Situation 14 (R from 13, B from 0) draws five of them on BG0 with the
@ shared tiles at tile 500 and palette banks 11..15:
@   key 4, 40 x 40 at (8, 32), full brightness
@   key 3, 40 x 40 at (56, 32), half brightness (each channel halved)
@   key 40, 32 x 32 at (104, 32), full brightness
@   key 41, 32 x 32 at (144, 32), half brightness
@   key 10, 40 x 40 at (216, 88), partly off the right edge
@ Any other situation clears them.
@ ---------------------------------------------------------------------
        .align  2
        .equ    PORTRAIT_TILE,  500
        .equ    PORTRAIT_SITUATION, 14

portrait_gallery:
        push    {r4, lr}
        ldr     r0, =VRAM + 0xE000 + 2 * 64     @ BG0 below the HUD rows
        mov     r1, #0
        mov     r2, #30 * 64
1:      subs    r2, r2, #4
        str     r1, [r0, r2]
        bne     1b
        ldr     r0, =STATE
        ldr     r0, [r0, #12]
        cmp     r0, #PORTRAIT_SITUATION
        bne     3f
        ldr     r0, =VRAM + 0x4000 + PORTRAIT_TILE * 32
        ldr     r1, =hd_portrait_tiles
        mov     r2, #128
        bl      copy_words
        ldr     r4, =gallery
2:      ldr     r0, [r4], #4                    @ resource; 0 ends the list
        cmp     r0, #0
        beq     3f
        ldmia   r4!, {r1, r2, r3}
        bl      place_portrait
        b       2b
3:      pop     {r4, lr}
        bx      lr

@ r0: resource, r1: address of its top-left BG0 map entry, r2: palette
@ bank, r3: 1 for half brightness.
place_portrait:
        push    {r4-r7, lr}
        mov     r4, #PALETTE
        add     r4, r4, r2, lsl #5
        add     r5, r0, #2
        mov     r6, #0
        ldr     r12, =0x3DEF                    @ each channel's low bit shifted out
4:      ldrh    r7, [r5, r6]
        cmp     r3, #0
        movne   r7, r7, lsr #1
        andne   r7, r7, r12
        strh    r7, [r4, r6]
        add     r6, r6, #2
        cmp     r6, #32
        blt     4b
        ldrh    r5, [r0, #34]                   @ the tile grid
        add     r6, r0, #38                     @ its map entries
        mov     r7, #0                          @ row
5:      mov     r4, #0                          @ column
6:      ldrh    r12, [r6], #2
        add     r12, r12, #PORTRAIT_TILE
        orr     r12, r12, r2, lsl #12
        add     r3, r1, r4, lsl #1
        strh    r12, [r3]
        add     r4, r4, #1
        cmp     r4, r5
        blt     6b
        add     r1, r1, #64
        add     r7, r7, #1
        cmp     r7, r5
        blt     5b
        pop     {r4-r7, lr}
        bx      lr

        .ltorg
        .align  2
        .macro  gallery_entry key, size, column, row, bank, half
        .if     \size == 40
        .word   hd_portrait_data + 512 * \key
        .else
        .word   hd_portrait_data + 512 * \key + 256
        .endif
        .word   VRAM + 0xE000 + 2 * (32 * \row + \column), \bank, \half
        .endm
gallery:
        gallery_entry 4, 40, 1, 4, 11, 0
        gallery_entry 3, 40, 7, 4, 12, 1
        gallery_entry 40, 32, 13, 4, 13, 0
        gallery_entry 41, 32, 18, 4, 14, 1
        gallery_entry 10, 40, 27, 11, 15, 0
        .word   0

@ The shared tiles' pixels (colours 1..15, never 0): tile 0 colour 1; tile
@ 1 stripes of colours 2..8; tile 2 stripes of 9..15; tile 3 colour 1 on
@ every third diagonal between colours 2..15.
        .macro  hd_pixel t, x, y
        .if     (\t) == 0
        .set    hp, 1
        .elseif (\t) == 1
        .set    hp, 2 + (((\x) + (\y)) % 7)
        .elseif (\t) == 2
        .set    hp, 9 + ((3 * (\x) + (\y)) % 7)
        .elseif (((\x) + (\y)) % 3) == 0
        .set    hp, 1
        .else
        .set    hp, 2 + (((\x) * (\y) + (\x)) % 14)
        .endif
        .endm
        .macro  hd_tiles first, count
        .set    ht, \first
        .rept   \count
        .set    hy, 0
        .rept   8
        .set    hx, 0
        .rept   4
        hd_pixel ht, 2 * hx, hy
        .set    hlo, hp
        hd_pixel ht, 2 * hx + 1, hy
        .byte   hlo | (hp << 4)
        .set    hx, hx + 1
        .endr
        .set    hy, hy + 1
        .endr
        .set    ht, ht + 1
        .endr
        .endm
hd_portrait_tiles:
        hd_tiles 0, 4

@ Key K's palette: 0 unused, 1 dark (red K mod 6, green K / 6 mod 6, blue
@ K / 36, all at most 5 of 31), 2..15 bright (every channel 10 or more).
        .macro  hd_palette key
        .hword  0
        .hword  ((\key) % 6) | ((((\key) / 6) % 6) << 5) | (((\key) / 36) << 10)
        .set    hi, 2
        .rept   14
        .hword  (10 + (hi * 5 + (\key) * 3) % 22) | ((10 + (hi * 7 + (\key) * 5) % 22) << 5) | ((10 + (hi * 3 + (\key) * 11) % 22) << 10)
        .set    hi, hi + 1
        .endr
        .endm
@ Map entry n of key K: tile (n + K) mod 4, flipped horizontally when
@ (n + K) mod 3 is 1, vertically when (5 n + K) mod 4 is 3.
        .macro  hd_resource key, grid
        .if     ((\key) % 2) == 0
        .byte   26, 0
        .else
        .byte   58, 0
        .endif
        hd_palette \key
        .hword  \grid, \grid
        .set    hn, 0
        .rept   (\grid) * (\grid)
        .hword  ((hn + (\key)) % 4) | ((((hn + (\key)) % 3) == 1) & 1) << 10 | ((((5 * hn + (\key)) % 4) == 3) & 1) << 11
        .set    hn, hn + 1
        .endr
        .if     (\grid) == 5
        .hword  0                               @ padding: the tiles start at a word
        .endif
        .if     ((\key) % 2) == 0
        .hword  128
        hd_tiles 0, 4
        .else
        .hword  103                             @ tile 0 as one run, tiles 1..3 as literals
        .byte   0x30, 128, 0, 0, 0x80 | 29, 0x11, 95
        hd_tiles 1, 3
        .endif
        .endm
        .balign 512
hd_portrait_data:
        .set    hk, 0
        .rept   68
        hd_resource hk, 5
        .balign 256
        hd_resource hk, 4
        .balign 256
        .set    hk, hk + 1
        .endr

@ Character records (232 bytes): the 32 x 32 resource at +224, the 40 x 40
@ one at +228.
        .align  2
hd_records_kind5:
        .set    hc, 0
        .rept   36
        .space  224
        .if     hc < 3
        .word   portrait_raw32, portrait_raw40
        .else
        .word   hd_portrait_data + 512 * (32 + hc) + 256, hd_portrait_data + 512 * (32 + hc)
        .endif
        .set    hc, hc + 1
        .endr
hd_records_kind6:
        .set    hc, 0
        .rept   32
        .space  224
        .if     hc == 0
        .word   portrait_raw32, portrait_raw40
        .elseif hc == 1
        .word   portrait_rle32, portrait_rle40
        .else
        .word   hd_portrait_data + 512 * hc + 256, hd_portrait_data + 512 * hc
        .endif
        .set    hc, hc + 1
        .endr
@ ---------------------------------------------------------------------
@ End of the HD portraits
@ ---------------------------------------------------------------------

        .macro  terrain_entry cost, modifier
        .byte   \cost, 0, 0, 0
        .hword  \modifier, 0
        .endm

@ ROM tables at the supported game's addresses.
        .org    0x547AC
@ Terrain: movement cost (+0) and the negated ranged-defence modifier
@ (+4) of Clear, Rough, Woods, Mud, Water, Grass, Fort, Ruins, Blocked,
@ Ladder (whose cost of 1 the terrain card does not describe).
terrain_table:
        .irp    entry, "2,0", "3,0", "3,-2", "3,1", "200,0", "2,0", "3,-3", "3,-2", "200,0", "1,0"
        terrain_entry \entry
        .endr
        .org    0x5C73A
        .hword  10, 20, 50                      @ side bonus: health percent by level
        .org    0x5C746
        .hword  1, 2, 3                         @ side bonus: sword by level
        .org    0xA0A694
        .word   roster_side0, roster_side1
        .org    0xA0C188
        .word   hd_records_kind5, hd_records_kind6
        .org    0xA0C230
        .word   stats_kind5, stats_kind6
        .word   item_flags_side0, item_flags_side1
