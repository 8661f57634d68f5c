# Note and duration codes, the tune frame and the Download command, with a
# pseudo-terminal as the port.
tunvale_add_test(tst_download SOURCES tst_download.cpp tst_serial_pty.h LIBS tune)

# End to end: the Download button of the real window.
if(TARGET tunvale_app)
    tunvale_add_test(tst_download_window SOURCES tst_download_window.cpp tst_serial_pty.h LIBS tunvale_app)
endif()
