@ Interrupt, timer and DMA behaviour on a BIOS, reported in IWRAM:
@   0x03000000  VBlank interrupts seen during three VBlankIntrWait calls (3)
@   0x03000004  VCOUNT right after VBlankIntrWait returns (160)
@   0x03000008  VCOUNT right after a Halt woken by VBlank (160)
@   0x0300000C  timer 1 interrupts seen by IntrWait (1)
@   0x03000010  timer 3 (counting timer 2) interrupts seen by IntrWait (1)
@   0x03000014  four words copied by a VBlank DMA (0x11111111..0x44444444)
@   0x03000030  deepest interrupt nesting seen by the timer 0 handler (2)
@   0x0300003C  0x600D once everything ran
@   0x02000100  VCOUNT copied by an HBlank DMA at each HBlank of one frame
        .arm
        .global _start

        .equ    IO,             0x04000000
        .equ    RESULTS,        0x03000000
        .equ    INTR_FLAGS,     0x03007FF8
        .equ    HANDLER_PTR,    0x03007FFC
        .equ    IRQ_COUNTS,     0x03000100      @ one word per interrupt bit
        .equ    DEPTH,          0x03000180      @ handler nesting depth now
        .equ    NEST_MODE,      0x03000184      @ VBlank handler waits for timer 0
        .equ    NEST_SEEN,      0x03000188

_start:
        b       main
        .space  0xBC                            @ cartridge header area
main:
        ldr     r0, =irq_handler
        ldr     r1, =HANDLER_PTR
        str     r0, [r1]
        mov     r4, #IO
        add     r5, r4, #0x200                  @ r5 = &IE

        @ VBlank interrupts from DISPSTAT, enabled in IE and IME.
        mov     r0, #0x08
        strh    r0, [r4, #4]
        mov     r0, #1
        strh    r0, [r5]
        strh    r0, [r5, #8]

        @ 1. Three VBlankIntrWait calls.
        swi     0x050000
        swi     0x050000
        swi     0x050000
        ldr     r0, =IRQ_COUNTS
        ldr     r0, [r0]
        ldr     r1, =RESULTS
        str     r0, [r1]
        ldrh    r0, [r4, #6]
        str     r0, [r1, #4]

        @ 2. Halt until the next VBlank.
        swi     0x020000
        ldrh    r0, [r4, #6]
        ldr     r1, =RESULTS
        str     r0, [r1, #8]

        @ 3. Timer 1 at prescaler 64 with an interrupt.
        mov     r0, #0x11                       @ IE: VBlank and timer 1
        strh    r0, [r5]
        ldr     r0, =0xFF00
        add     r6, r4, #0x100
        strh    r0, [r6, #4]
        mov     r0, #0xC1
        strh    r0, [r6, #6]
        mov     r0, #1
        mov     r1, #0x10
        swi     0x040000
        mov     r0, #0
        strh    r0, [r6, #6]                    @ stop timer 1
        ldr     r0, =IRQ_COUNTS
        ldr     r0, [r0, #16]
        ldr     r1, =RESULTS
        str     r0, [r1, #12]

        @ 4. Timer 3 counting timer 2's overflows.
        mov     r0, #0x41                       @ IE: VBlank and timer 3
        strh    r0, [r5]
        ldr     r0, =0xFFFE
        strh    r0, [r6, #12]
        mov     r0, #0xC4
        strh    r0, [r6, #14]                   @ timer 3: count-up, IRQ after 2
        ldr     r0, =0xFFF0
        strh    r0, [r6, #8]
        mov     r0, #0x81
        strh    r0, [r6, #10]                   @ timer 2: overflows every 1,024 cycles
        mov     r0, #1
        mov     r1, #0x40
        swi     0x040000
        mov     r0, #0
        strh    r0, [r6, #10]
        strh    r0, [r6, #14]
        ldr     r0, =IRQ_COUNTS
        ldr     r0, [r0, #24]
        ldr     r1, =RESULTS
        str     r0, [r1, #16]

        @ 5. A VBlank DMA of four words from the cartridge (channel 2:
        @ channel 0 cannot read it).
        mov     r0, #1
        strh    r0, [r5]
        ldr     r0, =dma_source
        str     r0, [r4, #0xC8]
        ldr     r0, =RESULTS + 0x14
        str     r0, [r4, #0xCC]
        mov     r0, #4
        strh    r0, [r4, #0xD0]
        ldr     r0, =0x9400                     @ enable, VBlank, 32-bit
        strh    r0, [r4, #0xD2]
        swi     0x050000

        @ 6. An HBlank DMA copying VCOUNT for one whole frame (channel 1).
        ldr     r0, =IO + 6
        str     r0, [r4, #0xBC]
        ldr     r0, =0x02000100
        str     r0, [r4, #0xC0]
        mov     r0, #1
        strh    r0, [r4, #0xC4]
        swi     0x050000
        ldr     r0, =0xA300                     @ enable, HBlank, repeat, fixed source
        strh    r0, [r4, #0xC6]
        swi     0x050000
        mov     r0, #0
        strh    r0, [r4, #0xC6]

        @ 7. Nested: the VBlank handler re-enables interrupts and waits for
        @ timer 0's handler to run inside it.
        mov     r0, #0x09                       @ IE: VBlank and timer 0
        strh    r0, [r5]
        ldr     r0, =0xF000
        add     r6, r4, #0x100
        strh    r0, [r6]
        ldr     r1, =NEST_MODE
        mov     r0, #1
        str     r0, [r1]
        swi     0x050000                        @ returns once the nested run is done
        mov     r0, #0
        strh    r0, [r6, #2]
        ldr     r1, =NEST_MODE
        str     r0, [r1]
        ldr     r0, =NEST_SEEN
        ldr     r0, [r0]
        ldr     r1, =RESULTS
        str     r0, [r1, #0x30]

        ldr     r0, =0x600D
        str     r0, [r1, #0x3C]
done:
        b       done

@ The game's interrupt handler, called by the BIOS in IRQ mode with
@ r0-r3, r12 and lr saved.
irq_handler:
        mov     r0, #IO
        add     r0, r0, #0x200
        ldr     r1, [r0]                        @ IE | IF << 16
        and     r1, r1, r1, lsr #16
        strh    r1, [r0, #2]                    @ acknowledge
        ldr     r2, =INTR_FLAGS
        ldrh    r3, [r2]
        orr     r3, r3, r1
        strh    r3, [r2]

        @ count each served interrupt
        ldr     r2, =IRQ_COUNTS
        mov     r3, #0
1:      tst     r1, #1
        ldrne   r12, [r2, r3, lsl #2]
        addne   r12, r12, #1
        strne   r12, [r2, r3, lsl #2]
        add     r3, r3, #1
        movs    r1, r1, lsr #1
        bne     1b

        ldr     r2, =DEPTH
        ldr     r3, [r2]
        add     r3, r3, #1
        str     r3, [r2]

        ldr     r2, =NEST_MODE
        ldr     r2, [r2]
        cmp     r2, #0
        beq     leave

        @ In nest mode: a timer 0 run records the depth it sees ...
        ldr     r2, =IRQ_COUNTS
        ldr     r2, [r2, #12]
        cmp     r2, #0
        beq     vblank_nest
        ldr     r2, =DEPTH
        ldr     r2, [r2]
        ldr     r3, =NEST_SEEN
        ldr     r12, [r3]
        cmp     r2, r12
        strgt   r2, [r3]
        b       leave

        @ ... and the VBlank run starts timer 0, then waits with interrupts
        @ enabled in System mode until timer 0 has been served.
vblank_nest:
        mrs     r3, spsr
        stmfd   sp!, {r3, lr}
        mov     r1, #IO
        add     r1, r1, #0x100
        mov     r2, #0xC0                       @ timer 0: IRQ, enable
        strh    r2, [r1, #2]
        msr     cpsr_c, #0x1F
        stmfd   sp!, {lr}
2:      ldr     r2, =NEST_SEEN
        ldr     r2, [r2]
        cmp     r2, #0
        beq     2b
        ldmfd   sp!, {lr}
        msr     cpsr_c, #0x92
        ldmfd   sp!, {r3, lr}
        msr     spsr_cf, r3

leave:
        ldr     r2, =DEPTH
        ldr     r3, [r2]
        sub     r3, r3, #1
        str     r3, [r2]
        bx      lr

        .align  2
dma_source:
        .word   0x11111111, 0x22222222, 0x33333333, 0x44444444
        .ltorg
