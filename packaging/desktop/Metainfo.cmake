# Writes the AppStream metainfo file. Included by the build, and run on its own by the
# package checks (cmake -DOUTPUT=... -DSCREENSHOT_URL=... -P Metainfo.cmake), so that the
# screenshots' markup is checked even when a build leaves them out.
#
# The screenshots are the pictures of docs/, as published at SCREENSHOT_URL: software
# centres fetch them from there. Without an address they are left out rather than point
# at a place the project does not control.

function(eml2nsf_write_metainfo output version release_date screenshot_url)
    set(EML2NSF_SCREENSHOTS "")
    if(screenshot_url)
        set(shots
            "window-browse.png|A source folder opened, with its folders and messages"
            "window-preview.png|The preview of a message"
            "save-dialog.png|The save options")
        string(APPEND EML2NSF_SCREENSHOTS "  <screenshots>\n")
        set(type " type=\"default\"")
        foreach(shot IN LISTS shots)
            string(REPLACE "|" ";" parts "${shot}")
            list(GET parts 0 file)
            list(GET parts 1 caption)
            string(APPEND EML2NSF_SCREENSHOTS
                "    <screenshot${type}>\n"
                "      <caption>${caption}</caption>\n"
                "      <image>${screenshot_url}/${file}</image>\n"
                "    </screenshot>\n")
            set(type "")
        endforeach()
        string(APPEND EML2NSF_SCREENSHOTS "  </screenshots>\n")
    endif()
    set(PROJECT_VERSION ${version})
    set(EML2NSF_RELEASE_DATE ${release_date})
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/com.orvotek.eml2nsf.metainfo.xml.in
                   ${output} @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    eml2nsf_write_metainfo(${OUTPUT} ${VERSION} ${RELEASE_DATE} "${SCREENSHOT_URL}")
endif()
