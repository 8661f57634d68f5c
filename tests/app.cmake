tunvale_add_test(tst_services SOURCES tst_services.cpp LIBS tunvale_app)
tunvale_add_test(tst_window SOURCES tst_window.cpp boxrecorder.h LIBS tunvale_app)
