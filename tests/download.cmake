# Note and duration codes, the tune frame and the Download command, with a
# pseudo-terminal as the port.
tunvale_add_test(tst_download SOURCES tst_download.cpp tst_serial_pty.h LIBS tune)
