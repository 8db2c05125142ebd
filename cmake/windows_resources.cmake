# The Windows resources of both programs: the icon Explorer, the task bar and
# the installer's shortcuts show, made at build time from app/icons with
# icoutils' icotool, and the version Explorer's properties show.
enable_language(RC)

find_program(MCUCLEAN_ICOTOOL icotool REQUIRED)
set(MCUCLEAN_ICON ${PROJECT_BINARY_DIR}/generated/mcuclean.ico)
add_custom_command(
  OUTPUT ${MCUCLEAN_ICON}
  COMMAND ${MCUCLEAN_ICOTOOL} -c -o ${MCUCLEAN_ICON} ${PROJECT_SOURCE_DIR}/app/icons/mcuclean.png
  DEPENDS ${PROJECT_SOURCE_DIR}/app/icons/mcuclean.png
  COMMENT "Making the programs' icon")
# One rule makes the icon for every program that carries it.
add_custom_target(mcuclean_icon DEPENDS ${MCUCLEAN_ICON})

# Links the icon and a version resource into `target`, the program
# `name`.exe, described as `description` (ASCII).
function(mcuclean_add_windows_resources target name description)
  set(MCUCLEAN_RC_NAME ${name})
  set(MCUCLEAN_RC_DESCRIPTION ${description})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_resources.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${MCUCLEAN_ICON})
  add_dependencies(${target} mcuclean_icon)
endfunction()
