# The port cycle on pseudo-terminals.
tunvale_add_test(tst_serial SOURCES tst_serial.cpp tst_serial_pty.h LIBS serial)
