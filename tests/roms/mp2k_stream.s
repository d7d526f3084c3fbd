@ The sound driver's layout with a known stream, for the driver inspection
@ and shadow mixer tests:
@   - a live SoundInfo in IWRAM (its address at 0x03007FF0): master volume
@     15, PCM frequency 32768, 548 samples per VBlank, four channels:
@       0: PCM, right volume 255, sustaining at envelope 255, playing the
@          looped wave `staircase` at one sample per output sample;
@       1: the same wave with type bit 4 (a kind the mixer leaves alone);
@       2: a tone channel (type 1), also pointing at the wave;
@       3: idle;
@   - the main routine `sound_main`, copied to IWRAM 0x03000C00 and run
@     there, its literal pool holding the driver's signature words;
@   - FIFO A (right, 100 %) fed by timer 0 at 32768 Hz and sound DMA 1
@     straight from the staircase's samples; timer 1 counts the samples and
@     wakes the routine from HALT at the end of each loop of 8192 to start
@     the DMA over, so the stream stays in step with the channel.
@ The wave `flat` (header at `flat_wave`) is there for a test to point a
@ channel at: steady, quiet, unlike the stream.
        .arm
        .global _start
        .equ    IO,             0x04000000
        .equ    SOUND_INFO,     0x03000400
        .equ    MAIN_RAM,       0x03000C00
        .equ    INFO_POINTER,   0x03007FF0
        .equ    SOUNDCNT_H,     0x0906          @ PSG 100 %, FIFO A 100 % right, timer 0, emptied

_start:
        b       main
        .space  0xAE                            @ cartridge header
        .byte   0x96, 0x00                      @ fixed value, main unit code
        .space  0x0C
main:
        mov     r4, #IO
        ldr     r0, =info_template
        ldr     r1, =SOUND_INFO
        mov     r2, #0x350
1:      ldr     r3, [r0], #4
        str     r3, [r1], #4
        subs    r2, r2, #4
        bne     1b
        ldr     r0, =INFO_POINTER
        ldr     r1, =SOUND_INFO
        str     r1, [r0]

        ldr     r0, =sound_main
        ldr     r1, =MAIN_RAM
        mov     r2, #128
2:      ldr     r3, [r0], #4
        str     r3, [r1], #4
        subs    r2, r2, #4
        bne     2b

        mov     r0, #0x80
        strh    r0, [r4, #0x84]                 @ master enable
        mov     r0, #0
        strh    r0, [r4, #0x80]                 @ tone channels off
        ldr     r0, =SOUNDCNT_H
        strh    r0, [r4, #0x82]
        ldr     r0, =staircase_data
        str     r0, [r4, #0xBC]
        ldr     r0, =IO + 0xA0
        str     r0, [r4, #0xC0]
        ldr     r0, =0xB640
        strh    r0, [r4, #0xC6]                 @ DMA 1: sound FIFO timing, repeat, 32-bit
        add     r1, r4, #0x100
        ldr     r0, =0x10000 - 8192
        strh    r0, [r1, #4]
        mov     r0, #0xC4
        strh    r0, [r1, #6]                    @ timer 1 counts timer 0, interrupt flag on overflow
        ldr     r0, =0x10000 - 512
        strh    r0, [r1]
        mov     r0, #0x80
        strh    r0, [r1, #2]                    @ timer 0: 512 cycles a sample
        ldr     pc, =MAIN_RAM

        .pool

@ Thirteen instructions whose fixed bits the fallback search knows, then
@ the literal pool with the signature; runs from MAIN_RAM.
        .balign 4
sound_main:
        mov     r4, #IO
        add     r5, r4, #0x200
        mov     r6, #0x10
        strh    r6, [r5]                        @ IE: timer 1 only (IME stays off)
3:      mov     r0, #0
        strb    r0, [r4, #0x301]                @ HALT until timer 1 flags
        ldrh    r0, [r5, #2]
        tst     r0, r6
        beq     3b
        strh    r6, [r5, #2]                    @ acknowledge
        mov     r0, #0
        strh    r0, [r4, #0xC6]                 @ DMA 1 off
        ldr     r0, soundcnt_h
        strh    r0, [r4, #0x82]                 @ FIFO A emptied
        ldr     r0, stream_start
        str     r0, [r4, #0xBC]
        ldr     r0, dma_on
        strh    r0, [r4, #0xC6]
        b       3b
soundcnt_h:     .word   SOUNDCNT_H
stream_start:   .word   staircase_data
dma_on:         .word   0xB640
        .space  108 - (. - sound_main)
        .word   INFO_POINTER
        .ascii  "Smsh"
        .word   MAIN_RAM                        @ sound_main + 116
        .word   0x04000006
        .word   0x350
        .if     (. - sound_main) != 128
        .error  "sound_main's pool moved"
        .endif

        .balign 4
info_template:
        .word   0x68736D54                      @ +0 live
        .byte   0, 0, 4, 15                     @ +4, reverb 0, 4 channels, master volume 15
        .byte   0, 0, 0, 9                      @ +8, rate code 9
        .word   0                               @ +12
        .word   548                             @ +16 samples per VBlank
        .word   32768                           @ +20 PCM frequency
        .space  0x50 - 24
        @ channel 0: status sustain, PCM
        .byte   0x01, 0x00, 255, 0, 255, 255, 255, 0
        .byte   0, 255, 0, 0, 0, 0, 0, 0
        .space  8
        .word   8192                            @ +24 count
        .word   0
        .word   65536                           @ +32 frequency: one sample per output sample
        .word   staircase_wave                  @ +36
        .space  64 - 40
        @ channel 1: the same with type bit 4
        .byte   0x01, 0x10, 255, 0, 255, 255, 255, 0
        .byte   0, 255, 0, 0, 0, 0, 0, 0
        .space  8
        .word   8192
        .word   0
        .word   65536
        .word   staircase_wave
        .space  64 - 40
        @ channel 2: a tone channel, pointing at the wave all the same
        .byte   0x01, 0x01, 255, 255, 255, 255, 255, 0
        .byte   0, 255, 0, 0, 0, 0, 0, 0
        .space  8
        .word   8192
        .word   0
        .word   65536
        .word   staircase_wave
        .space  64 - 40
        .space  64 * 9                          @ channels 3-11 idle

@ Level steps of 1024 samples each, a 16-sample square inside.
        .macro  step level
        .rept   64
        .byte   \level, \level, \level, \level, \level, \level, \level, \level
        .byte   -\level, -\level, -\level, -\level, -\level, -\level, -\level, -\level
        .endr
        .endm

        .balign 4
staircase_wave:
        .hword  0, 0xC000                       @ looped
        .word   0
        .word   0                               @ loop start
        .word   8192                            @ samples
staircase_data:
        step    20
        step    100
        step    50
        step    127
        step    10
        step    80
        step    40
        step    110
        .space  64                              @ what the DMA reads ahead at the end

        .balign 4
flat_wave:
        .hword  0, 0xC000
        .word   0
        .word   0
        .word   1024
        step    24
