@ A minimal GBA BIOS for running homebrew and tests without a BIOS dump.
@
@ It boots the cartridge, dispatches interrupts the way the hardware
@ expects (the handler address at 0x03007FFC, the IntrWait flags at
@ 0x03007FF8) and serves the software interrupts that need real waiting or
@ resetting: SoftReset, RegisterRamReset, Halt, Stop, IntrWait and
@ VBlankIntrWait. Other services return at once; the runtime's high-level
@ services cover them.

        .arm
        .global _start

        .equ    IO_BASE,        0x04000000
        .equ    REG_IME,        0x208
        .equ    REG_HALTCNT,    0x301
        .equ    INTR_FLAGS,     0x03007FF8
        .equ    STACK_IRQ,      0x03007FA0
        .equ    STACK_SVC,      0x03007FE0
        .equ    STACK_SYS,      0x03007F00
        .equ    MODE_IRQ_OFF,   0xD2
        .equ    MODE_SVC_OFF,   0xD3
        .equ    MODE_SVC,       0x13
        .equ    MODE_SYS,       0x1F

_start:
        b       reset                   @ 0x00
        b       .                       @ 0x04 undefined instruction
        b       swi_vector              @ 0x08 software interrupt
        b       .                       @ 0x0C prefetch abort
        b       .                       @ 0x10 data abort
        b       .                       @ 0x14 reserved
        b       irq_vector              @ 0x18 interrupt
        b       .                       @ 0x1C fast interrupt

@ ---------------------------------------------------------------- boot

reset:
        mov     r0, #0                  @ power-on: start the cartridge
        b       boot

@ r0 = 0: enter the cartridge at 0x08000000; otherwise EWRAM at 0x02000000.
boot:
        mov     r1, #MODE_IRQ_OFF
        msr     cpsr_c, r1
        ldr     sp, =STACK_IRQ
        mov     lr, #0
        msr     spsr_cf, lr
        mov     r1, #MODE_SVC_OFF
        msr     cpsr_c, r1
        ldr     sp, =STACK_SVC
        mov     lr, #0
        msr     spsr_cf, lr
        mov     r1, #MODE_SYS
        msr     cpsr_c, r1
        ldr     sp, =STACK_SYS

        @ The top 512 bytes of IWRAM hold the BIOS's variables: clear them.
        ldr     r1, =0x03007E00
        mov     r2, #0x200
        mov     r3, #0
1:      str     r3, [r1], #4
        subs    r2, r2, #4
        bgt     1b

        @ Affine backgrounds start unscaled.
        mov     r1, #IO_BASE
        mov     r2, #0x100
        strh    r2, [r1, #0x20]
        strh    r2, [r1, #0x26]
        strh    r2, [r1, #0x30]
        strh    r2, [r1, #0x36]

        cmp     r0, #0
        moveq   lr, #0x08000000
        movne   lr, #0x02000000
        mov     r0, #0
        mov     r1, #0
        mov     r2, #0
        mov     r3, #0
        mov     r4, #0
        mov     r5, #0
        mov     r6, #0
        mov     r7, #0
        mov     r8, #0
        mov     r9, #0
        mov     r10, #0
        mov     r11, #0
        mov     r12, #0
        bx      lr

@ ----------------------------------------------------------- interrupts

irq_vector:
        stmfd   sp!, {r0-r3, r12, lr}
        mov     r0, #IO_BASE
        add     lr, pc, #0
        ldr     pc, [r0, #-4]           @ the handler at 0x03FFFFFC
        ldmfd   sp!, {r0-r3, r12, lr}
        subs    pc, lr, #4

@ ---------------------------------------------------- software interrupts

swi_vector:
        stmfd   sp!, {r11, r12, lr}
        ldrb    r12, [lr, #-2]          @ the SWI number (Thumb byte, ARM bits 16-23)
        mrs     r11, spsr
        stmfd   sp!, {r11}
        adr     lr, swi_done
        cmp     r12, #SWI_COUNT
        adrhs   r11, swi_unsupported
        ldrlo   r11, =swi_table
        ldrlo   r11, [r11, r12, lsl #2]
        bx      r11
swi_done:
        ldmfd   sp!, {r11}
        msr     spsr_cf, r11
        ldmfd   sp!, {r11, r12, lr}
        movs    pc, lr

swi_unsupported:
        bx      lr
        @ Never run: the CPU has fetched it when the return above leaves the
        @ BIOS, so reads of the protected BIOS then see this opcode, as they
        @ see the console BIOS's after its software interrupts.
        mov     r2, #4

swi_table:
        .word   soft_reset              @ 0x00
        .word   register_ram_reset      @ 0x01
        .word   halt                    @ 0x02
        .word   stop                    @ 0x03
        .word   intr_wait               @ 0x04
        .word   vblank_intr_wait        @ 0x05
        .equ    SWI_COUNT, (. - swi_table) / 4

soft_reset:
        ldr     r0, =0x03007FFA         @ non-zero: restart from EWRAM
        ldrb    r0, [r0]
        b       boot

@ Halt and Stop let interrupts in while the CPU waits, so the interrupt
@ that ends the wait runs its handler before the call returns.
halt:
        mov     r12, #MODE_SVC
        msr     cpsr_c, r12
        mov     r12, #IO_BASE
        strb    r12, [r12, #REG_HALTCNT] @ writes 0: halt
        mov     r12, #MODE_SVC_OFF
        msr     cpsr_c, r12
        bx      lr

stop:
        mov     r12, #MODE_SVC
        msr     cpsr_c, r12
        mov     r12, #IO_BASE
        mov     r11, #0x80
        strb    r11, [r12, #REG_HALTCNT]
        mov     r12, #MODE_SVC_OFF
        msr     cpsr_c, r12
        bx      lr

vblank_intr_wait:
        mov     r0, #1
        mov     r1, #1
        @ fall through

@ r0 non-zero: forget flags raised before the call; r1: the flags to wait
@ for. The game's handler ORs the flags it served into 0x03007FF8.
intr_wait:
        stmfd   sp!, {r2, r3}
        mov     r3, #IO_BASE
        add     r3, r3, #0x200
        mov     r2, #1
        strh    r2, [r3, #REG_IME - 0x200]
        ldr     r3, =INTR_FLAGS
        cmp     r0, #0
        ldrneh  r2, [r3]
        bicne   r2, r2, r1
        strneh  r2, [r3]
2:      ldrh    r2, [r3]
        ands    r12, r2, r1
        bne     3f
        mov     r12, #MODE_SVC
        msr     cpsr_c, r12
        mov     r12, #IO_BASE
        strb    r12, [r12, #REG_HALTCNT]
        mov     r12, #MODE_SVC_OFF
        msr     cpsr_c, r12
        b       2b
3:      bic     r2, r2, r12             @ the awaited flags are consumed
        strh    r2, [r3]
        b       intr_wait_exit
        bx      lr                      @ reached only by a state saved here before

@ r0 bits: 0 EWRAM, 1 IWRAM (but its last 512 bytes), 2 palette, 3 VRAM,
@ 4 OAM, 5 serial registers, 6 sound registers, 7 the other registers.
register_ram_reset:
        stmfd   sp!, {r0-r7, lr}
        mov     r7, r0
        mov     r2, #0
        mov     r3, #0
        mov     r4, #0
        mov     r5, #0
        tst     r7, #0x01
        movne   r0, #0x02000000
        movne   r1, #0x40000
        blne    fill
        tst     r7, #0x02
        ldrne   r0, =0x03000000
        ldrne   r1, =0x7E00
        blne    fill
        tst     r7, #0x04
        movne   r0, #0x05000000
        movne   r1, #0x400
        blne    fill
        tst     r7, #0x08
        movne   r0, #0x06000000
        movne   r1, #0x18000
        blne    fill
        tst     r7, #0x10
        movne   r0, #0x07000000
        movne   r1, #0x400
        blne    fill
        tst     r7, #0x20
        ldrne   r0, =0x04000120
        movne   r1, #0x10
        blne    fill
        tst     r7, #0x40
        ldrne   r0, =0x04000060
        movne   r1, #0x40
        blne    fill
        tst     r7, #0x80
        beq     4f
        mov     r0, #IO_BASE            @ display registers
        mov     r1, #0x60
        bl      fill
        ldr     r0, =0x040000B0         @ DMA and timers
        mov     r1, #0x60
        bl      fill
        mov     r0, #IO_BASE
        add     r0, r0, #0x200
        mov     r1, #0
        strh    r1, [r0]                @ IE
        ldr     r1, =0xFFFF
        strh    r1, [r0, #2]            @ IF: acknowledge everything
        mov     r1, #0
        strh    r1, [r0, #8]            @ IME
4:      mov     r0, #IO_BASE
        mov     r1, #0x80
        strh    r1, [r0]                @ DISPCNT: forced blank
        ldmfd   sp!, {r0-r7, lr}
        bx      lr

@ Clears r1 bytes (a multiple of 16) from r0; r2-r5 hold zero.
fill:
        stmia   r0!, {r2-r5}
        subs    r1, r1, #16
        bgt     fill
        bx      lr

        .ltorg

@ The console's BIOS leaves IntrWait 8 cycles later than the loop above
@ does (its check runs with IME cleared and set again): the branch here
@ and five cycles more, so that a timer started right after the call
@ starts on the same divider tick as there. Kept at the end, the code
@ before keeps its addresses.
intr_wait_exit:
        .rept   5
        mov     r0, r0
        .endr
        ldmfd   sp!, {r2, r3}
        bx      lr

        .org    0x3FFC
        .word   0
