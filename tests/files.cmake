# Tune files: the RTN reader and writer, and the Open and Save commands.
tunvale_add_test(tst_tunefile SOURCES tst_tunefile.cpp LIBS files)
tunvale_add_test(tst_filedialogs SOURCES tst_filedialogs.cpp LIBS tunvale_app files Qt6::Widgets)
