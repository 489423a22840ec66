# Resources of the window, included from app/CMakeLists.txt when the window is built:
# the images compiled into eml_gui, and the help file compiled beside the program.

set(EML_GUI_ICON_DIR ${CMAKE_CURRENT_LIST_DIR}/icons)
file(GLOB EML_GUI_ICONS CONFIGURE_DEPENDS ${EML_GUI_ICON_DIR}/*.svg)
qt_add_resources(eml_gui eml_gui_icons
    PREFIX "/icons"
    BASE ${EML_GUI_ICON_DIR}
    FILES ${EML_GUI_ICONS}
)

# Help: "Orvotek EML to NSF Converter.chm" beside the executables, compiled from the
# HTML under res/help with chmcmd (Debian package fp-utils-3.2.2).
set(EML_HELP_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/help)
set(EML_HELP_NAME "Orvotek EML to NSF Converter.chm")
set(EML_HELP_OUTPUT "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${EML_HELP_NAME}")
find_program(CHMCMD_EXECUTABLE chmcmd)
if(CHMCMD_EXECUTABLE)
    file(GLOB EML_HELP_SOURCES CONFIGURE_DEPENDS
        ${EML_HELP_SOURCE_DIR}/*.html ${EML_HELP_SOURCE_DIR}/*.css
        ${EML_HELP_SOURCE_DIR}/*.hhc ${EML_HELP_SOURCE_DIR}/*.hhp)
    set(EML_HELP_WORK_DIR ${CMAKE_BINARY_DIR}/help)
    file(MAKE_DIRECTORY ${EML_HELP_WORK_DIR})
    add_custom_command(
        OUTPUT "${EML_HELP_OUTPUT}"
        # chmcmd writes next to the project file: compile a copy, not the sources.
        COMMAND ${CMAKE_COMMAND} -E copy_directory ${EML_HELP_SOURCE_DIR} ${EML_HELP_WORK_DIR}
        COMMAND ${CHMCMD_EXECUTABLE} --verbosity 0 help.hhp
        COMMAND ${CMAKE_COMMAND} -E copy "${EML_HELP_WORK_DIR}/${EML_HELP_NAME}" "${EML_HELP_OUTPUT}"
        WORKING_DIRECTORY ${EML_HELP_WORK_DIR}
        DEPENDS ${EML_HELP_SOURCES}
        COMMENT "Compiling the help file"
        VERBATIM)
    add_custom_target(eml_help ALL DEPENDS "${EML_HELP_OUTPUT}")
    install(FILES "${EML_HELP_OUTPUT}" DESTINATION ${EML2NSF_DATADIR} COMPONENT window)
else()
    message(WARNING "chmcmd not found (Debian: apt-get install fp-utils-3.2.2): the help "
                    "file is not built, and Help will ask to re-install.")
endif()

# The welcome page: the viewer's first page and the default of the product's addresses,
# beside the executables like the help file.
set(EML_WELCOME_PAGE "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/welcome.html")
add_custom_command(
    OUTPUT "${EML_WELCOME_PAGE}"
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/welcome.html "${EML_WELCOME_PAGE}"
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/welcome.html
    COMMENT "Copying the welcome page"
    VERBATIM)
add_custom_target(eml_welcome_page ALL DEPENDS "${EML_WELCOME_PAGE}")
install(FILES "${EML_WELCOME_PAGE}" DESTINATION ${EML2NSF_DATADIR} COMPONENT window)
