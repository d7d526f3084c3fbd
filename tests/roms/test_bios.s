@ A tiny BIOS for runtime tests: the standard interrupt dispatcher at the
@ IRQ vector, and a software-interrupt handler that counts its calls at
@ 0x03000100 and returns.
        .arm
        .global _start
_start:
        b       .                       @ 0x00 reset (tests set the CPU up)
        b       .                       @ 0x04 undefined
        b       swi_handler             @ 0x08 software interrupt
        b       .                       @ 0x0C prefetch abort
        b       .                       @ 0x10 data abort
        b       .                       @ 0x14 reserved
irq_vector:                             @ 0x18 interrupt
        stmfd   sp!, {r0-r3, r12, lr}
        mov     r0, #0x04000000
        add     lr, pc, #0
        ldr     pc, [r0, #-4]           @ the game's handler at 0x03FFFFFC
        ldmfd   sp!, {r0-r3, r12, lr}
        subs    pc, lr, #4

swi_handler:
        stmfd   sp!, {r0, r1, lr}
        ldr     r0, =0x03000100
        ldr     r1, [r0]
        add     r1, r1, #1
        str     r1, [r0]
        ldmfd   sp!, {r0, r1, lr}
        movs    pc, lr
        .ltorg
