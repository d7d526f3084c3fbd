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
@     18 flickering markers; 19 the native fast paths at work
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
fixture_combat_frame:
        bx      lr
@ End of the combat window at 0x08002300.

@ 0x08003000-0x08005FFF: flickering markers.
        .org    0x3000
fixture_markers_frame:
        bx      lr
@ End of the markers window.

@ 0x08006000-0x080077FF: native fast paths (the AI lookup at 0x08006820).
        .org    0x6000
fixture_fast_paths_frame:
        bx      lr
@ End of the fast-path window at 0x08006000.

@ 0x08007800-0x08008FFF: combat (0x08007A3C, 0x08007D6C, 0x08008238,
@ 0x08008360, 0x08008CD8).
        .org    0x7800
@ End of the combat window at 0x08007800.

@ 0x08009000-0x0800CFFF: more combat code and data.
        .org    0x9000
@ End of the combat window at 0x08009000.

@ 0x0800D000-0x08010FFF: the camera routine (loads at 0x0800D2AE and
@ 0x0800D2B0).
        .org    0xD000
fixture_camera_frame:
        bx      lr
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

@ 0x08020000-0x0803FFFF: native fast paths (the path search at
@ 0x0802D51C, the tile decoder copied to IWRAM 0x03003B00).
        .org    0x20000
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
        .word   situation_base                  @ 16, 17: menus driven by the pointer
        .word   situation_base
        .word   situation_base                  @ 18: flickering markers
        .word   situation_base                  @ 19: the native fast paths at work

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
