target_link_libraries(${fuzz_name} PRIVATE rotalux_storage)
