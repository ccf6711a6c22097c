# The branch editor's overlay: draws through the preview control (Qt, OpenGL) with the
# editor's blend.
if(TARGET rotalux_app_ui)
  target_link_libraries(${bench_name} PRIVATE rotalux_app_ui)
else()
  set_target_properties(${bench_name} PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
