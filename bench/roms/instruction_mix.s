@ A loop of typical game code for the interpreter benchmark: ALU work,
@ loads and stores to IWRAM and EWRAM, block transfers, a multiply,
@ branches, and a switch to Thumb and back on every iteration.
        .arm
        .global _start
_start:
        ldr     r0, =0x03000000         @ IWRAM
        ldr     r1, =0x02000000         @ EWRAM
        mov     r2, #0
loop:
        add     r2, r2, #1
        eor     r3, r2, r2, lsl #3
        str     r3, [r0, #4]
        ldr     r4, [r0, #4]
        strh    r4, [r1, #8]
        ldrb    r5, [r1, #8]
        orr     r6, r4, r5
        subs    r7, r6, r3
        mul     r8, r2, r3
        stmia   r1, {r2-r5}
        ldmia   r1, {r2-r5}
        tst     r2, #1
        addne   r9, r9, #1
        add     r10, pc, #1
        bx      r10
        .thumb
        add     r3, #1
        lsl     r4, r3, #2
        str     r4, [r0, #8]
        ldr     r5, [r0, #8]
        push    {r4, r5}
        pop     {r4, r5}
        cmp     r4, r5
        beq     1f
        mov     r8, r8
1:      ldrh    r6, [r1, #8]
        sub     r6, r6, r3
        .align  2
        bx      pc                      @ to ARM at the next word
        nop
        .arm
        b       loop
        .ltorg
