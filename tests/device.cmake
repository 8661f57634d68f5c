# The virtual tone device: its frame reader alone, and the program end to end
# (with the real window as the sender).
tunvale_add_test(tst_device SOURCES tst_device.cpp LIBS tunvale_device_reader)

tunvale_add_test(tst_device_e2e SOURCES tst_device_e2e.cpp LIBS tunvale_app)
target_compile_definitions(tst_device_e2e PRIVATE TUNVALE_DEVICE="$<TARGET_FILE:tunvale-device>")
add_dependencies(tst_device_e2e tunvale-device)
