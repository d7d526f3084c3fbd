@ Something for every runtime trace event to see: 199 taken branches, a
@ call, two exchanges, then a loop that stores its pass count to
@ 0x03000100 and into the BIOS region (ignored there), loads a byte of
@ save memory and divides through the BIOS, forever.
        .arm
        .global _start
_start:
        b       main
        .space  0x9C                            @ logo
        .space  12                              @ title
        .ascii  "T-1!"                          @ game code: letters, digits, punctuation
        .space  2                               @ maker code
        .byte   0x96, 0x00                      @ fixed value, main unit code
        .space  0x0C
main:                                           @ 0x080000C0
        mov     r0, #200
warm:   subs    r0, r0, #1                      @ 0x080000C4
        bne     warm                            @ 0x080000C8
        bl      leaf
        adr     r1, thumb_part + 1
        bx      r1
leaf:
        bx      lr

        .thumb
thumb_part:
        ldr     r0, =arm_part
        bx      r0
        .align  2
        .pool

        .arm
arm_part:
        ldr     r6, =0x03000100
        mov     r4, #0
loop:
        add     r4, r4, #1
        str     r4, [r6]
        mov     r3, #0x0E000000
        ldrb    r5, [r3]
        mov     r3, #0x10
        str     r4, [r3]
        mov     r0, r4
        mov     r1, #3
        swi     #0x060000                       @ Div
        b       loop
        .pool
