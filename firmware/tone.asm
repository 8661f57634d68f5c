; The Tunvale tone device: a PIC16F628A on its internal 4 MHz oscillator
; (1 us per instruction cycle). It takes the 78-byte tune frame on the UART
; at 2400 baud, keeps the tune in EEPROM and plays it as a square wave on RB5.
;
;   RB0  play button to ground (weak pull-up): replays the stored tune, or
;        stops the tune that plays
;   RB1  UART RX from the host, 2400 baud 8N1
;   RB2  UART TX, unused (the device answers nothing)
;   RB5  tone output
;   RA5  MCLR, reset
;
; Timing: Timer1 runs free during a note and CCP1 compares against it; every
; match toggles RB5 in the interrupt and moves the compare on by one half
; period, so edges keep their spacing whatever the main loop does. Timer2
; ticks every TICK_CYCLES for row lengths, the receive time-out and the
; button. Everything else is polled in the main loop.
;
; gpsim logs every write to PORTB and to PLAY_ROW: PORTB is written only at
; tone edges and row boundaries, PLAY_ROW only when a row starts (1-32) or
; the playing stops (0).

        processor p16f628a
        #include <p16f628a.inc>
        #include "tones.inc"
        errorlevel -302         ; bank reminders: every bank switch is explicit

; Internal oscillator with RA6/RA7 as I/O, watchdog off, power-up timer on,
; brown-out reset on, MCLR on RA5, low-voltage programming off (RB4 is
; plain I/O), no code or data protection: configuration word 0x3F70.
        __config _INTOSC_OSC_NOCLKOUT & _WDT_OFF & _PWRTE_ON & _BOREN_ON & _MCLRE_ON & _LVP_OFF & _CP_OFF & _CPD_OFF

; ---- timing, from the tone include --------------------------------------
        if CYCLE_HZ != D'1000000'
        error "the tone table is not for a 1 MHz instruction clock"
        endif
TICK_CYCLES     equ D'500'              ; Timer2: prescaler 4 x (PR2 + 1)
TICK_PR2        equ TICK_CYCLES / 4 - 1
UNIT_TICKS      equ UNIT_CYCLES / TICK_CYCLES
GAP_TICKS       equ GAP_CYCLES / TICK_CYCLES
        if UNIT_TICKS * TICK_CYCLES != UNIT_CYCLES || GAP_TICKS * TICK_CYCLES != GAP_CYCLES
        error "a duration unit or the gap is not a whole number of ticks"
        endif
        if UNIT_TICKS > D'255' || GAP_TICKS >= UNIT_TICKS
        error "a unit must fit one byte of ticks and outlast the gap"
        endif
RX_TIMEOUT_TICKS equ D'1000000' / TICK_CYCLES   ; 1 s without a byte drops the frame
DEBOUNCE_TICKS  equ D'20'               ; 10 ms of one level makes a press or release

; A note's first half period starts with the bsf of RB5 and Timer1 starts
; one cycle later; every later edge comes 3 cycles (entering the interrupt)
; plus 5 instructions after its compare match. So the first compare comes
; this much early (1 + 3 + 5, less the cycle in which Timer1 reaches the
; compare value), and the first half period is as long as the others.
EDGE_LATENCY    equ D'8'

; ---- frame -------------------------------------------------------------
HEADER_SIZE     equ D'13'               ; "PIC_TONE_V1.0"
CODE_BYTES      equ D'64'               ; 32 rows of note code, duration code
ROWS            equ CODE_BYTES / 2
FRAME_CLOSE_AT  equ HEADER_SIZE + CODE_BYTES    ; the index of the closing 0x00

; ---- RAM ---------------------------------------------------------------
; PLAY_ROW, TUNE_RAM and TUNE_EEPROM come from the include: the simulation reads them.
rx_count        equ 0x21        ; frame bytes taken so far, header included; 0 when no frame has begun
rx_idle_lo      equ 0x22        ; ticks since the last byte of a frame begun
rx_idle_hi      equ 0x23
unit_ticks      equ 0x24        ; ticks left of the current unit
row_units       equ 0x25        ; units left of the current row, this one included
flags           equ 0x26
btn_count       equ 0x27        ; ticks the button has differed from its debounced state
nxt_half_lo     equ 0x28        ; the next row, prepared while this one plays
nxt_half_hi     equ 0x29
nxt_units       equ 0x2A
byte            equ 0x2B        ; the byte being looked at
scratch         equ 0x2C
hdr_count       equ 0x2D        ; header bytes matched by the latest bytes
rx_buf          equ 0x30        ; 0x30-0x6F: the codes of the frame coming in
; Shared in every bank:
w_save          equ 0x70
status_save     equ 0x71
half_lo         equ 0x72        ; the half period the interrupt adds
half_hi         equ 0x73
ee_index        equ 0x74        ; next EEPROM byte to bring up to date; CODE_BYTES when done
ccp_lo          equ 0x75        ; the compare value CCPR1 holds
ccp_hi          equ 0x76
tune            equ TUNE_RAM    ; 0xA0-0xDF (bank 1, reached through FSR): the tune played

        if PLAY_ROW != 0x20 || TUNE_RAM != 0xA0 || TUNE_EEPROM != 0 || TUNE_BYTES != CODE_BYTES
        error "the include's RAM and EEPROM places do not fit this firmware's map"
        endif

; flags
SOUNDED         equ 0           ; the current row is a note, not a pause
PRESSED         equ 1           ; the button's debounced state
NXT_TONE        equ 2           ; the next row is a note
NXT_END         equ 3           ; there is no next row
START_DUE       equ 4           ; a tune starts at the next tick

; A short stretch that must not meet the interrupt. On some mid-range parts
; an interrupt taken while GIE is being cleared sets it again, hence the loop.
INTS_OFF macro
        local again
again   bcf     INTCON, GIE
        btfsc   INTCON, GIE
        goto    again
        endm
INTS_ON macro
        bsf     INTCON, GIE
        endm

; ---- reset and interrupt vectors -----------------------------------------
        org     0x000
        goto    init

        org     0x004
; The tone edge. Only CCP1 interrupts, so the source needs no test.
isr     movwf   w_save                  ; 3 cycles after the match, then 5 to the edge
        swapf   STATUS, w               ; swapf leaves the flags alone
        movwf   status_save
        bcf     STATUS, RP0             ; PORTB and CCPR1 are in bank 0
        movlw   1 << RB5
        xorwf   PORTB, f                ; the edge
        movf    half_lo, w              ; the next match one half period on,
        addwf   ccp_lo, f               ; kept in RAM and written whole:
        movf    half_hi, w              ; CCPR1 is not read back
        btfsc   STATUS, C
        addlw   1
        addwf   ccp_hi, f
        movf    ccp_lo, w
        movwf   CCPR1L
        movf    ccp_hi, w
        movwf   CCPR1H
        bcf     PIR1, CCP1IF
        swapf   status_save, w
        movwf   STATUS
        swapf   w_save, f               ; swapf twice restores W without touching Z
        swapf   w_save, w
        retfie

; ---- tables (within the first 256 words: PCLATH stays 0) ------------------
; The frame's header, byte W.
header_byte
        addwf   PCL, f
        dt      "PIC_TONE_V1.0"

; Half period of tone W (0 = code CODE_STEP), high and low byte.
half_high
        addwf   PCL, f
k = 1
        while k <= TONE_COUNT
        retlw   high HALF_#v(k)
k += 1
        endw
half_low
        addwf   PCL, f
k = 1
        while k <= TONE_COUNT
        retlw   low HALF_#v(k)
k += 1
        endw
        if $ > 0x100
        error "the tables cross a 256-word page"
        endif

; ---- start ---------------------------------------------------------------
init    clrf    PORTB                   ; silent before any pin drives
        clrf    PORTA
        movlw   0x07                    ; comparators off: PORTA is digital I/O
        movwf   CMCON
        bsf     STATUS, RP0
        movlw   b'00000111'             ; RB0 button, RB1/RB2 the UART's (both inputs), the rest out
        movwf   TRISB
        movlw   b'00100000'             ; RA5 is MCLR; the rest out, driven low
        movwf   TRISA
        movlw   b'00001000'             ; PORTB pull-ups on for the button; prescaler to the idle watchdog
        movwf   OPTION_REG
        movlw   TICK_PR2
        movwf   PR2
        movlw   D'103'                  ; 4 MHz / (16 x 104) = 2403.8 baud with BRGH
        movwf   SPBRG
        movlw   1 << BRGH               ; asynchronous, high speed, transmitter off
        movwf   TXSTA
        movlw   1 << CCP1IE             ; the tone edge is the only interrupt
        movwf   PIE1
        bcf     STATUS, RP0

        movlw   0x20                    ; RAM is not cleared by a reset: clear bank 0's registers
        movwf   FSR
clear   clrf    INDF
        incf    FSR, f
        btfss   FSR, 7                  ; up to 0x7F, the shared ones included
        goto    clear

        clrf    T1CON                   ; Timer1 stopped, 1:1 from the instruction clock
        movlw   b'00001010'             ; CCP1 compare: interrupt on match, pin RB3 untouched
        movwf   CCP1CON
        movlw   b'00000101'             ; Timer2 on, prescaler 4, postscaler 1
        movwf   T2CON
        movlw   (1 << SPEN) | (1 << CREN)  ; serial port on, receiving continuously
        movwf   RCSTA

        call    load_tune
        movlw   (1 << GIE) | (1 << PEIE)
        movwf   INTCON

; ---- main loop -------------------------------------------------------------
main    btfsc   PIR1, TMR2IF
        call    on_tick
        btfsc   PIR1, RCIF
        call    on_byte
        btfsc   RCSTA, OERR
        call    on_overrun
        call    ee_step
        goto    main

; ---- Timer2 tick -----------------------------------------------------------
; Row timing first, so that a row's start follows its tick closely.
on_tick bcf     PIR1, TMR2IF
        call    play_tick
        call    rx_tick
        goto    button_tick

play_tick
        btfsc   flags, START_DUE
        goto    first_row
        movf    PLAY_ROW, w
        btfsc   STATUS, Z
        return
        decfsz  unit_ticks, f
        goto    gap_check
        movlw   UNIT_TICKS
        movwf   unit_ticks
        decfsz  row_units, f
        return
        goto    next_row
; A sounded row falls silent GAP_TICKS before its end.
gap_check
        btfss   flags, SOUNDED
        return
        decf    row_units, w
        btfss   STATUS, Z
        return
        movf    unit_ticks, w
        xorlw   GAP_TICKS
        btfss   STATUS, Z
        return
        bcf     flags, SOUNDED
        goto    silence

rx_tick movf    rx_count, w
        iorwf   hdr_count, w
        btfsc   STATUS, Z
        return
        incf    rx_idle_lo, f
        btfsc   STATUS, Z
        incf    rx_idle_hi, f
        movf    rx_idle_lo, w
        xorlw   low RX_TIMEOUT_TICKS
        btfss   STATUS, Z
        return
        movf    rx_idle_hi, w
        xorlw   high RX_TIMEOUT_TICKS
        btfss   STATUS, Z
        return
        clrf    rx_count                ; too long since the last byte: the frame is dropped
        clrf    hdr_count
        return

; Pressed is RB0 low. A level that holds for DEBOUNCE_TICKS flips the state.
button_tick
        movlw   0
        btfss   PORTB, RB0
        movlw   1 << PRESSED
        xorwf   flags, w
        andlw   1 << PRESSED
        btfsc   STATUS, Z
        goto    button_same
        incf    btn_count, f
        movf    btn_count, w
        xorlw   DEBOUNCE_TICKS
        btfss   STATUS, Z
        return
        clrf    btn_count
        movlw   1 << PRESSED
        xorwf   flags, f
        btfss   flags, PRESSED
        return
        btfsc   flags, START_DUE        ; a press stops a tune that plays, else plays the stored one
        goto    stop
        movf    PLAY_ROW, w
        btfss   STATUS, Z
        goto    stop
        goto    start_play
button_same
        clrf    btn_count
        return

; ---- playing -------------------------------------------------------------
; Row 1 starts on the next tick, so it is as long as every other row: a
; tick that came while the frame was being taken is let go.
start_play
        call    prepare
        bcf     PIR1, TMR2IF
        bsf     flags, START_DUE
        return

first_row
        bcf     flags, START_DUE
; Starts the row prepared, then prepares the one after it. A pause's row
; starts 19 cycles sooner after its tick than a note's (9 against 28 to
; the write of PLAY_ROW): far inside the 1 ms a row may be off.
next_row
        btfsc   flags, NXT_END
        goto    stop
        movf    nxt_units, w
        movwf   row_units
        movlw   UNIT_TICKS
        movwf   unit_ticks
        btfss   flags, NXT_TONE
        goto    start_pause
        movf    nxt_half_lo, w
        movwf   half_lo
        movf    nxt_half_hi, w
        movwf   half_hi
        INTS_OFF
        clrf    TMR1L
        clrf    TMR1H
        movlw   low (0 - EDGE_LATENCY)  ; CCPR1 = half period - EDGE_LATENCY
        addwf   half_lo, w
        movwf   ccp_lo
        movwf   CCPR1L
        movlw   high (0 - EDGE_LATENCY)
        btfsc   STATUS, C
        addlw   1
        addwf   half_hi, w
        movwf   ccp_hi
        movwf   CCPR1H
        bcf     PIR1, CCP1IF
        incf    PLAY_ROW, f             ; the row starts
        bsf     PORTB, RB5              ; its first half period
        bsf     T1CON, TMR1ON
        INTS_ON
        bsf     flags, SOUNDED
        goto    prepare
start_pause
        incf    PLAY_ROW, f             ; the row starts
        bcf     PORTB, RB5              ; marks the row's start; RB5 is low already
        bcf     flags, SOUNDED
        goto    prepare

; Reads row PLAY_ROW (0-based: the row after the current one) of the tune
; into nxt_*. Codes were checked when the tune was taken.
prepare bcf     flags, NXT_TONE
        bsf     flags, NXT_END
        movf    PLAY_ROW, w
        sublw   ROWS - 1
        btfss   STATUS, C
        return                          ; no row after the 32nd
        movf    PLAY_ROW, w
        addwf   PLAY_ROW, w
        addlw   tune
        movwf   FSR
        movf    INDF, w
        movwf   byte
        xorlw   END_CODE
        btfsc   STATUS, Z
        return                          ; END: this row and all later ones are not played
        bcf     flags, NXT_END
        incf    FSR, f
        movf    INDF, w
        movwf   nxt_units
        movf    byte, w
        btfsc   STATUS, Z
        return                          ; a pause
        bsf     flags, NXT_TONE
        clrf    scratch                 ; scratch = code / CODE_STEP - 1
tone_index
        movlw   CODE_STEP
        subwf   byte, f
        btfsc   STATUS, Z
        goto    tone_found
        incf    scratch, f
        goto    tone_index
tone_found
        movf    scratch, w
        call    half_high
        movwf   nxt_half_hi
        movf    scratch, w
        call    half_low
        movwf   nxt_half_lo
        return

; Ends the sound: Timer1 stops, so no edge follows, and RB5 is low.
silence INTS_OFF
        bcf     T1CON, TMR1ON
        bcf     PORTB, RB5
        bcf     PIR1, CCP1IF
        INTS_ON
        return

; A note still sounding is silenced; a row already silent gets no write,
; so a note's last write of PORTB is always the one that ends its sound.
stop    btfsc   flags, SOUNDED
        call    silence
        bcf     flags, SOUNDED
        bcf     flags, START_DUE
        clrf    PLAY_ROW
        return

; ---- receiving -------------------------------------------------------------
; Two things run on every byte: the header is looked for everywhere, so a
; frame cut off part-way gives way to the next one at once (no good frame's
; codes can hold the header: 'I' is no duration code), and a frame begun
; takes its codes, each checked as it comes. A framing error marks the byte
; on top of the FIFO, so RCSTA is read before RCREG.
on_byte movf    RCSTA, w
        movwf   scratch
        movf    RCREG, w
        movwf   byte
        clrf    rx_idle_lo
        clrf    rx_idle_hi
        btfsc   scratch, FERR
        goto    rx_drop                 ; a broken byte: frame and header are lost
        ; The header has no part that repeats its start, so a byte that
        ; breaks the match can only begin a new header itself.
        movf    hdr_count, w
        call    header_byte
        xorwf   byte, w
        btfss   STATUS, Z
        clrf    hdr_count
        btfss   STATUS, Z
        goto    hdr_again
        incf    hdr_count, f
        movf    hdr_count, w
        xorlw   HEADER_SIZE
        btfsc   STATUS, Z
        goto    header_whole
        goto    rx_code
hdr_again
        movlw   0
        call    header_byte
        xorwf   byte, w
        btfsc   STATUS, Z
        incf    hdr_count, f

rx_code movf    rx_count, w             ; no frame begun: nothing more to do
        btfsc   STATUS, Z
        return
        xorlw   FRAME_CLOSE_AT
        btfsc   STATUS, Z
        goto    rx_close
        movf    rx_count, w             ; a code byte: kept, and checked at once
        addlw   rx_buf - HEADER_SIZE
        movwf   FSR
        movf    byte, w
        movwf   INDF
        btfss   rx_count, 0             ; odd counts are note codes (the header is 13 bytes)
        goto    rx_duration
        call    note_ok
        goto    rx_checked
rx_duration
        call    duration_ok
rx_checked
        iorlw   0
        btfsc   STATUS, Z
        clrf    rx_count                ; a code the program never sends: the frame is dropped
        btfss   STATUS, Z
        incf    rx_count, f
        return

rx_close
        clrf    rx_count
        movf    byte, f
        btfsc   STATUS, Z
        goto    accept
        return                          ; not closed by 0x00: dropped

; A whole header: a frame comes, and a tune that plays stops for it.
header_whole
        clrf    hdr_count
        movlw   HEADER_SIZE
        movwf   rx_count
        btfsc   flags, START_DUE
        goto    stop
        movf    PLAY_ROW, w
        btfss   STATUS, Z
        goto    stop
        return

rx_drop clrf    rx_count
        clrf    hdr_count
        return

; An overrun stops the receiver until CREN is cleared; the frame is lost.
on_overrun
        bcf     RCSTA, CREN
        bsf     RCSTA, CREN
        movf    RCREG, w                ; what the FIFO still held
        movf    RCREG, w
        goto    rx_drop

; A whole good frame: it becomes the tune, is played, and is stored.
accept  clrf    rx_count
        movf    PLAY_ROW, w             ; a tune the button started since the header stops
        btfss   STATUS, Z
        call    stop
        movlw   rx_buf
        movwf   FSR
copy    movf    INDF, w
        movwf   byte
        movlw   tune - rx_buf
        addwf   FSR, f
        movf    byte, w
        movwf   INDF
        movlw   rx_buf - tune + 1
        addwf   FSR, f
        movf    FSR, w
        xorlw   rx_buf + CODE_BYTES
        btfss   STATUS, Z
        goto    copy
        clrf    ee_index
        goto    start_play

; W = 1 when byte is a note code the program sends (0, 5, ... 255), else 0.
note_ok movf    byte, w
        movwf   scratch
        btfsc   STATUS, Z
        retlw   1
note_step
        movlw   CODE_STEP
        subwf   scratch, f
        btfsc   STATUS, Z
        retlw   1
        btfsc   STATUS, C
        goto    note_step
        retlw   0

; W = 1 when byte is a duration code the program sends (1 to 15, 255), else 0.
duration_ok
        movf    byte, w
        btfsc   STATUS, Z
        retlw   0
        xorlw   LONG_UNITS
        btfsc   STATUS, Z
        retlw   1
        movlw   SHORT_UNITS_MAX + 1
        subwf   byte, w
        btfsc   STATUS, C
        retlw   0
        retlw   1

; ---- EEPROM: the tune kept across power-off --------------------------------
; At start: the stored tune, or no tune when a code in it could not have
; come in a frame (a fresh chip holds 0xFF: END in row 1 anyway).
load_tune
        movlw   tune
        movwf   FSR
load_next
        movf    FSR, w
        addlw   0 - tune
        bsf     STATUS, RP0
        movwf   EEADR
        bsf     EECON1, RD
        movf    EEDATA, w
        bcf     STATUS, RP0
        movwf   INDF
        movwf   byte
        btfss   FSR, 0                  ; even offsets are note codes
        goto    load_note
        call    duration_ok
        goto    load_checked
load_note
        call    note_ok
load_checked
        iorlw   0
        btfsc   STATUS, Z
        goto    load_bad
        incf    FSR, f
        movf    FSR, w
        xorlw   tune + CODE_BYTES
        btfss   STATUS, Z
        goto    load_next
        movlw   CODE_BYTES              ; EEPROM and tune agree
        movwf   ee_index
        return
load_bad
        movlw   tune
        movwf   FSR
        movlw   END_CODE
        movwf   INDF
        movlw   CODE_BYTES              ; the EEPROM is left as it is until a frame comes
        movwf   ee_index
        return

; One step of bringing the EEPROM up to the tune: a byte is written only
; when it differs, and only while no write is under way.
ee_step movlw   CODE_BYTES
        subwf   ee_index, w
        btfsc   STATUS, C
        return
        bsf     STATUS, RP0
        btfsc   EECON1, WR
        goto    ee_done
        movf    ee_index, w
        movwf   EEADR
        addlw   tune
        movwf   FSR
        bsf     EECON1, RD
        movf    EEDATA, w
        xorwf   INDF, w
        btfsc   STATUS, Z
        goto    ee_next
        movf    INDF, w
        movwf   EEDATA
        bsf     EECON1, WREN
        INTS_OFF                        ; the unlock sequence must not be broken
        movlw   0x55
        movwf   EECON2
        movlw   0xAA
        movwf   EECON2
        bsf     EECON1, WR
        INTS_ON
        bcf     EECON1, WREN            ; the write under way goes on
ee_next incf    ee_index, f
ee_done bcf     STATUS, RP0
        return

        end
