# The desktop save and its event-loop stall: needs the desktop application's widgets.
if(TARGET rotalux_app_ui)
  target_link_libraries(${bench_name} PRIVATE rotalux_app_ui rotalux_storage)
else()
  set_target_properties(${bench_name} PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
