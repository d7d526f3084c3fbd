@ Runtime test program at 0x08000000. It installs an interrupt handler,
@ switches to Thumb and loops calling SWI 5. Handlers count their runs in
@ IWRAM: 0x03000200 (interrupt).
        .arm
        .global _start
_start:
        ldr     r0, =game_irq
        ldr     r1, =0x03007FFC
        str     r0, [r1]
        add     r0, pc, #1
        bx      r0
        .thumb
thumb_loop:                             @ 0x08000014
        mov     r4, #4
        mov     r5, #5
        swi     5
        add     r6, r4, r5
        b       thumb_loop

        .arm
        .align 2
game_irq:
        mov     r0, #0x04000000
        add     r0, r0, #0x200
        mov     r1, #0
        strh    r1, [r0]                @ IE = 0: nothing stays pending
        ldr     r2, =0x03000200
        ldr     r3, [r2]
        add     r3, r3, #1
        str     r3, [r2]
        mov     r12, #0x12              @ clobbered; the runtime restores it
        bx      lr

        .align 2
stuck_irq:                              @ never returns
        b       stuck_irq
        .ltorg
