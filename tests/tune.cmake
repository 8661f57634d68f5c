tunvale_add_test(tst_tunetable SOURCES tst_tunetable.cpp LIBS tune)
